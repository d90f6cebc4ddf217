#pragma once
// Registers the behaviours of gameplay/ under their type names, for layouts. Called
// once by the app and by tests before any layout is loaded.
void RegisterGameplayBehaviours();
