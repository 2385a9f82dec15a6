#pragma once
// The ten factory presets and the names of the room sizes.

#include "ReverbParams.h"

constexpr int FACTORY_PRESET_COUNT = 10;
constexpr int ROOM_SIZE_COUNT = 9;

extern const ReverbParams FactoryPresets[FACTORY_PRESET_COUNT];
extern const char* const RoomSizeNames[ROOM_SIZE_COUNT];
