#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// A 40 x 40, 24-bit BMP picture, different for every item.
std::string itemBitmap(int64_t itemId);
// A short 16-bit mono tone as a WAV file.
std::string toneWav(double frequency, double seconds);
std::string iconSvg();
// A one-page PDF of a quotation: its customer, lines and total.
std::string quotationPdf(const std::string& heading, const Json::Value& quotation);
