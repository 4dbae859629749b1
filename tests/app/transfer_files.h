// What the application's transfer tests read back: a file's bytes, and the date that names an upload.
#pragma once

#include "support/boxsim.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

// The whole file; none when it cannot be read.
inline std::optional<support::Bytes> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return support::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Today's local date as an upload's name carries it: "2024 03 05".
inline std::string Today()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[20];
    std::snprintf(date, sizeof date, "%4d %02d %02d", local.tm_year + 1900, (local.tm_mon + 1) % 100,
                  local.tm_mday % 100);
    return date;
}
