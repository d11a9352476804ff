#pragma once
// Puts the device factory behind the operations' storage services, so loading
// and saving storage information reach the real target and cache devices.

// Installs the factory's devices and storage user as the operations' storage
// services; the program calls it once at start-up.
void installDeviceServices();
