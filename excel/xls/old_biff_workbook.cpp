#include "excel/xls/old_biff_workbook.h"

#include <algorithm>
#include <unordered_map>

#include "excel/automation_error.h"
#include "excel/crypto/office_crypto.h"
#include "excel/xls/format_error.h"
#include "excel/xls/little_endian.h"
#include "excel/xls/old_biff_sheet_reader.h"

namespace excel::xls {
namespace {

// BIFF2-4 formats are numbered per sheet, and a BIFF4 workbook's sheets each have their own;
// each gets an id of its own past every id a BIFF5 or later file uses.
constexpr std::uint32_t kFirstOldFormatId = 0x10000;

void need(const BiffRecord& record, std::size_t size) {
  if (record.data.size() < size) {
    throw FormatError("the " + recordName(record.type) + " record at byte " +
                      std::to_string(record.offset) + " has a body of " +
                      std::to_string(record.data.size()) + " bytes, too short");
  }
}

OldBiffWorkbook::RawText rawText(const BiffRecord& record, std::size_t countAt,
                                 std::size_t countSize) {
  need(record, countAt + countSize);
  const std::size_t count =
      countSize == 1 ? readU8(record.data, countAt) : readU16(record.data, countAt);
  return {std::string(record.data.substr(countAt + countSize)), count};
}

SheetKind kindOfBof(std::uint16_t type, std::size_t offset) {
  switch (type) {
    case substream::kWorksheet:
      return SheetKind::Worksheet;
    case substream::kChart:
      return SheetKind::Chart;
    case substream::kMacroSheet:
      return SheetKind::Macro;
    default:
      throw FormatError("the BOF record at byte " + std::to_string(offset) +
                        " gives substream type " + std::to_string(type) + ", not a sheet");
  }
}

}  // namespace

OldBiffWorkbook::OldBiffWorkbook(std::unique_ptr<BiffStream> stream,
                                 const std::vector<std::string>& passwords,
                                 std::string_view singleSheetName)
    : m_stream(std::move(stream)), m_nextFormatId(kFirstOldFormatId) {
  BiffRecordReader reader(m_stream->bytes, 0);
  BiffRecord bof;
  if (!reader.next(bof)) throw FormatError("the workbook stream is empty");
  if (bof.data.size() < 4) throw FormatError("the workbook stream's BOF record is too short");
  const std::uint16_t type = readU16(bof.data, 2);
  switch (bof.type) {
    case record::kBof:
      m_version = BiffVersion::Biff5;
      if (type != substream::kGlobals) {
        throw FormatError("the workbook stream does not begin with the workbook globals");
      }
      readBiff5Globals(reader, passwords);
      break;
    case record::kBofBiff2:
    case record::kBofBiff3:
    case record::kBofBiff4: {
      m_version = bof.type == record::kBofBiff2   ? BiffVersion::Biff2
                  : bof.type == record::kBofBiff3 ? BiffVersion::Biff3
                                                  : BiffVersion::Biff4;
      if (m_version == BiffVersion::Biff4 && type == substream::kWorkspace) {
        readWorkspace(reader);
        break;
      }
      SheetInfo sheet;
      sheet.name = singleSheetName;
      sheet.kind = kindOfBof(type, 0);
      SheetPlace place;
      readSheetTables(0, place);
      m_info.sheets.push_back(std::move(sheet));
      m_places.push_back(place);
      break;
    }
    default:
      throw FormatError("the workbook stream does not begin with a BOF record");
  }
  setUpCodePage();
  for (std::size_t i = 0; i < m_rawNames.size(); ++i) {
    m_info.sheets[i].name = decode(m_rawNames[i], "a sheet name");
  }
  for (const auto& [id, code] : m_rawFormats) {
    m_info.formatCodes[id] = decode(code, "a number format");
  }
  m_rawNames.clear();
  m_rawFormats.clear();
}

void OldBiffWorkbook::readCodePage(const BiffRecord& record) {
  need(record, 2);
  // The first one counts: BIFF2-4 sheets of a workbook may each repeat it.
  if (m_codePageRead) return;
  m_codePageRead = true;
  m_codePageNumber = readU16(record.data, 0);
}

void OldBiffWorkbook::readDateMode(const BiffRecord& record) {
  need(record, 2);
  if (m_dateModeRead) return;
  m_dateModeRead = true;
  m_info.date1904 = readU16(record.data, 0) != 0;
}

void OldBiffWorkbook::setUpCodePage() {
  try {
    m_codePage = std::make_unique<CodePage>(m_codePageNumber);
  } catch (const FormatError& error) {
    throw AutomationError::openFailed(error.what());
  }
}

std::string OldBiffWorkbook::decode(const RawText& text, std::string_view what) const {
  const std::string_view bytes(text.bytes);
  const auto length =
      m_codePage->textLength(bytes, text.count, [&](std::size_t n) { return n == bytes.size(); });
  if (!length) {
    throw FormatError(std::string(what) + " of " + std::to_string(text.count) +
                      " characters runs past the end of its record");
  }
  return m_codePage->decode(bytes.substr(0, *length));
}

void OldBiffWorkbook::readBiff5Globals(BiffRecordReader& reader,
                                       const std::vector<std::string>& passwords) {
  std::vector<std::uint32_t> offsets;
  BiffRecord record;
  while (true) {
    if (!reader.next(record) || record.type == record::kBof) {
      throw FormatError("the workbook globals end without an EOF record");
    }
    const std::string_view data = record.data;
    switch (record.type) {
      case record::kEof:
        break;
      case record::kFilePass: {
        // Only the first one decrypts; the decrypted stream keeps it, and reading goes on
        // after it.
        if (m_decrypted) continue;
        m_decrypted = true;
        std::optional<std::string> plain =
            crypto::decryptBiffStream(m_stream->bytes, record.offset, false, passwords);
        if (!plain) throw AutomationError::passwordProtected();
        const std::size_t next = reader.offset();
        m_stream->replace(std::move(*plain));
        reader = BiffRecordReader(m_stream->bytes, next);
        continue;
      }
      case record::kCodePage:
        readCodePage(record);
        continue;
      case record::kDateMode:
        readDateMode(record);
        continue;
      case record::kFormat:
        need(record, 3);
        m_rawFormats.emplace_back(readU16(data, 0), rawText(record, 2, 1));
        continue;
      case record::kXf:
        need(record, 4);
        m_info.styleFormats.push_back(readU16(data, 2));
        continue;
      case record::kBoundSheet: {
        RawText name = rawText(record, 6, 1);
        SheetInfo sheet;
        const BoundSheetType type = readBoundSheetType(data, sheet);
        if (type == BoundSheetType::VbaModule) continue;
        if (type == BoundSheetType::Unknown) {
          throw FormatError("the BOUNDSHEET record at byte " + std::to_string(record.offset) +
                            " gives unknown sheet type " + std::to_string(readU8(data, 5)));
        }
        m_info.sheets.push_back(std::move(sheet));
        m_rawNames.push_back(std::move(name));
        offsets.push_back(readU32(data, 0));
        continue;
      }
      default:
        continue;
    }
    break;
  }
  const auto styles = static_cast<std::uint32_t>(m_info.styleFormats.size());
  std::unordered_map<std::uint32_t, bool> dialogs;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    m_places.push_back({offsets[i], 0, styles});
    if (m_info.sheets[i].kind != SheetKind::Worksheet) continue;
    const auto [it, added] = dialogs.try_emplace(offsets[i], false);
    if (added) it->second = isDialogSheet(m_stream->bytes, offsets[i]);
    if (it->second) m_info.sheets[i].kind = SheetKind::Dialog;
  }
}

// A BIFF4 workbook: its globals (BOF of type workspace ... EOF), then each sheet as a
// BUNDLEHEADER naming it and the sheet's own BOF ... EOF, from where BUNDLESOFFSET says.
void OldBiffWorkbook::readWorkspace(BiffRecordReader& reader) {
  std::optional<std::size_t> first;
  BiffRecord record;
  while (true) {
    if (!reader.next(record) || record.type == record::kBofBiff4) {
      throw FormatError("the workbook globals end without an EOF record");
    }
    if (record.type == record::kEof) break;
    switch (record.type) {
      case record::kFilePass:
        throw AutomationError::passwordProtected();
      case record::kCodePage:
        readCodePage(record);
        break;
      case record::kDateMode:
        readDateMode(record);
        break;
      case old_record::kBundlesOffset:
        need(record, 4);
        first = readU32(record.data, 0);
        break;
      default:
        break;
    }
  }
  const std::string_view bytes = m_stream->bytes;
  std::size_t at = first.value_or(reader.offset());
  if (at >= bytes.size()) {
    throw FormatError("the BUNDLESOFFSET record puts the first sheet at byte " +
                      std::to_string(at) + ", past the end of the workbook stream (" +
                      std::to_string(bytes.size()) + " bytes)");
  }
  // Every sheet takes at least its header, BOF and EOF, so the walk ends.
  while (at < bytes.size()) {
    BiffRecordReader sheets(bytes, at);
    if (!sheets.next(record)) break;
    if (record.type != old_record::kBundleHeader) {
      if (m_info.sheets.empty()) {
        throw FormatError("byte " + std::to_string(at) +
                          ", where the first sheet should begin, holds a " +
                          recordName(record.type) + " record, not a BUNDLEHEADER");
      }
      break;  // what follows the last sheet
    }
    RawText name = rawText(record, 4, 1);
    const std::size_t bofAt = sheets.offset();
    BiffRecord bof;
    if (!sheets.next(bof) || bof.type != record::kBofBiff4 || bof.data.size() < 4) {
      throw FormatError("the BUNDLEHEADER at byte " + std::to_string(at) +
                        " is not followed by a BIFF4 BOF record");
    }
    SheetInfo sheet;
    sheet.kind = kindOfBof(readU16(bof.data, 2), bofAt);
    SheetPlace place;
    at = readSheetTables(bofAt, place);
    m_info.sheets.push_back(std::move(sheet));
    m_rawNames.push_back(std::move(name));
    m_places.push_back(place);
  }
}

// The number formats and cell formats of a BIFF2-4 sheet (each sheet has its own), and the
// workbook-wide CODEPAGE and DATEMODE that a stand-alone sheet holds. Returns the offset just
// past the sheet's EOF.
std::size_t OldBiffWorkbook::readSheetTables(std::size_t offset, SheetPlace& place) {
  BiffRecordReader reader(m_stream->bytes, offset);
  BiffRecord record;
  reader.next(record);  // the sheet's BOF, checked by the caller
  std::unordered_map<std::uint32_t, std::uint32_t> formatIds;  // the sheet's index -> id
  std::vector<std::uint8_t> xfFormats;
  std::uint32_t position = 0;
  std::size_t depth = 1;
  while (depth > 0) {
    if (!reader.next(record)) {
      throw FormatError("the sheet whose BOF record is at byte " + std::to_string(offset) +
                        " ends without an EOF record");
    }
    if (isOldBof(record.type) || record.type == record::kBof) ++depth;
    if (record.type == record::kEof) --depth;
    if (depth != 1) continue;  // an embedded chart's records are its own
    switch (record.type) {
      case record::kFilePass:
        throw AutomationError::passwordProtected();
      case record::kCodePage:
        readCodePage(record);
        break;
      case record::kDateMode:
        readDateMode(record);
        break;
      case old_record::kFormat2:
      case record::kFormat: {
        const bool indexed = record.type == record::kFormat;
        std::uint32_t index = position++;
        if (indexed) {
          need(record, 2);
          // Excel 4 leaves the index 0 and numbers its formats by their order, as BIFF2-3 do.
          if (readU16(record.data, 0) != 0) index = readU16(record.data, 0);
        }
        const std::uint32_t id = m_nextFormatId++;
        formatIds[index] = id;
        m_rawFormats.emplace_back(id, rawText(record, indexed ? 2 : 0, 1));
        break;
      }
      case old_record::kXf3:
      case old_record::kXf4:
        need(record, 2);
        xfFormats.push_back(readU8(record.data, 1));
        break;
      default:
        break;
    }
  }
  const auto formatOf = [&](std::uint32_t index) {
    const auto it = formatIds.find(index);
    return it == formatIds.end() ? 0u : it->second;  // a format the sheet lacks: General
  };
  place.offset = offset;
  place.styleBase = static_cast<std::uint32_t>(m_info.styleFormats.size());
  if (m_version == BiffVersion::Biff2) {
    // A BIFF2 cell names its format itself (6 bits): one entry per format index.
    for (std::uint32_t i = 0; i < 64; ++i) m_info.styleFormats.push_back(formatOf(i));
  } else {
    for (const std::uint8_t index : xfFormats) m_info.styleFormats.push_back(formatOf(index));
  }
  place.styleCount = static_cast<std::uint32_t>(m_info.styleFormats.size()) - place.styleBase;
  return reader.offset();
}

std::unique_ptr<SheetCells> OldBiffWorkbook::loadSheet(std::size_t index) {
  if (index >= m_info.sheets.size()) {
    throw AutomationError(kBadIndex,
                          "sheet index " + std::to_string(index) + " is past the last sheet");
  }
  const SheetPlace& place = m_places[index];
  OldBiffSheetReader reader(m_stream->bytes, m_version, *m_codePage, place.styleBase,
                            place.styleCount, m_info.sheets[index].name);
  return reader.read(place.offset);
}

}  // namespace excel::xls

namespace excel::xls {

void OldBiffWorkbook::streamSheet(std::size_t index, CellSink& sink) {
  if (index >= m_info.sheets.size()) {
    throw AutomationError(kBadIndex,
                          "sheet index " + std::to_string(index) + " is past the last sheet");
  }
  const SheetPlace& place = m_places[index];
  std::size_t end = m_stream->bytes.size();
  for (const SheetPlace& other : m_places) {
    if (other.offset > place.offset) end = std::min(end, other.offset);
  }
  OldBiffSheetReader reader(m_stream->bytes, m_version, *m_codePage, place.styleBase,
                            place.styleCount, m_info.sheets[index].name);
  reader.read(place.offset, end, sink);
}

}  // namespace excel::xls
