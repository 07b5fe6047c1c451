// File times the plain folder listing does not carry.
#pragma once
#include <string>

// When the file was created, as a local date-time value (days since 30 December 1899); 0 when
// the file system does not record it or the file cannot be asked.
double fileCreatedTime(const std::string& path);
// When the file was created, in universal time (days since 30 December 1899), links followed;
// 0 when the file system does not record it or the file cannot be asked.
double fileCreatedTimeUtc(const std::string& path);
