#pragma once

#include <string>

#include "cameras/OnvifFacts.h"
#include "onvif/DeviceFacts.h"

// The two lines the basic-information dialog shows for an ONVIF camera, in the window code page,
// every camera text shown as data (controls and invalid bytes made visible).
//
// The dialog has two read-only lines, "System Version" and "App Version". An ONVIF camera reports one
// firmware for the whole device, its system firmware: the first line shows the firmware version. It
// has no application firmware of its own, so the second line tells what the device is, manufacturer
// and model, which the user needs beside the firmware version to look for an update. What the device
// service does not tell, discovery may: the hardware scope names the model (second line), and with no
// firmware version known the first line shows the name and location scopes, so that the user can
// tell which camera this is.
struct OnvifBasicInfo {
    std::string sysLine;
    std::string appLine;
};

// From discovery alone, or with the device service's answer where it has one.
OnvifBasicInfo BasicInfoOf(const OnvifFacts& facts, const onvif::DeviceInformation* device = nullptr);
