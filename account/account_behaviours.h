#pragma once
// Registers the behaviours of account/ under their type names, for layouts. Called
// once by the app and by tests before any layout is loaded (after base's).

void RegisterAccountBehaviours();
