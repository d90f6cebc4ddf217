#pragma once
// The behaviours of gameplay/ (and those of base/ they stand on), by the type names
// layouts use.

void RegisterGameplayBehaviours();
