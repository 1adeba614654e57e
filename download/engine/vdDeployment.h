// Deployment settings of the engine: the configuration servers it asks when
// VANTOR_CONFIG_URL is not set.  A deployment gives its own with the CMake
// cache variable VANTOR_CONFIG_HOSTS (three names, separated by ";").
#pragma once

#ifndef VANTOR_CONFIG_HOST_1
#define VANTOR_CONFIG_HOST_1 "download.merovia.org"
#define VANTOR_CONFIG_HOST_2 "mirror.merovia.org"
#define VANTOR_CONFIG_HOST_3 "ftp.merovia.org"
#endif

constexpr const char *kConfigHosts[] = {VANTOR_CONFIG_HOST_1, VANTOR_CONFIG_HOST_2,
                                        VANTOR_CONFIG_HOST_3};
// Path of the configuration on those servers.
constexpr const char kConfigServerPath[] = "/install/vantor";
