#pragma once

#include <cstdint>

namespace excel::xlsb {

// The record types the reader acts on (xlsb_notes.md describes their layouts).
namespace record {
// Sheet parts.
inline constexpr std::uint32_t kRowHeader = 0;  // BrtRowHdr
inline constexpr std::uint32_t kCellBlank = 1;
inline constexpr std::uint32_t kCellRk = 2;
inline constexpr std::uint32_t kCellError = 3;
inline constexpr std::uint32_t kCellBool = 4;
inline constexpr std::uint32_t kCellReal = 5;
inline constexpr std::uint32_t kCellSt = 6;
inline constexpr std::uint32_t kCellIsst = 7;
inline constexpr std::uint32_t kFmlaString = 8;
inline constexpr std::uint32_t kFmlaNum = 9;
inline constexpr std::uint32_t kFmlaBool = 10;
inline constexpr std::uint32_t kFmlaError = 11;
inline constexpr std::uint32_t kCellRString = 62;
inline constexpr std::uint32_t kWsDim = 148;  // BrtWsDim
inline constexpr std::uint32_t kMergeCell = 176;
// The shared strings part.
inline constexpr std::uint32_t kSstItem = 19;
// The styles part.
inline constexpr std::uint32_t kFmt = 44;
inline constexpr std::uint32_t kXf = 47;
inline constexpr std::uint32_t kBeginCellXfs = 617;
inline constexpr std::uint32_t kEndCellXfs = 618;
// The workbook part.
inline constexpr std::uint32_t kBeginBook = 131;
inline constexpr std::uint32_t kWbProp = 153;
inline constexpr std::uint32_t kBundleSh = 156;
}  // namespace record

}  // namespace excel::xlsb
