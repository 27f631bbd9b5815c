#pragma once

#include "sim/ControllerModel.h"

#include <string>

// The device records on disk, as lines a person can read and edit:
//   serial=1193046
//   warranty=2020/05/07
// Failures throw std::runtime_error naming the file and the reason.

// A file that does not exist yet gives the default records.
DeviceRecords loadDeviceRecords(const std::string& path);

// Replaces the file atomically: a crash leaves the old records or the new, never half of them.
void saveDeviceRecords(const std::string& path, const DeviceRecords& records);
