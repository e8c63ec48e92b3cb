#include "excel/xls/xls_workbook.h"

#include <algorithm>
#include <unordered_map>

#include "excel/automation_error.h"
#include "excel/crypto/office_crypto.h"
#include "excel/xls/continued_record.h"
#include "excel/xls/format_error.h"
#include "excel/xls/little_endian.h"
#include "excel/xls/xls_sheet_reader.h"

namespace excel::xls {

XlsWorkbook::XlsWorkbook(std::unique_ptr<BiffStream> stream,
                         const std::vector<std::string>& passwords)
    : m_source(std::move(stream)), m_stream(m_source->bytes) {
  readGlobals(passwords);
}

void XlsWorkbook::readGlobals(const std::vector<std::string>& passwords) {
  BiffRecordReader reader(m_stream, 0);
  BiffRecord record;
  if (!reader.next(record)) throw FormatError("the workbook stream is empty");
  if (record.type != record::kBof || record.data.size() < 4) {
    throw FormatError("the workbook stream does not begin with a BOF record");
  }
  if (readU16(record.data, 2) != substream::kGlobals) {
    throw FormatError("the workbook stream does not begin with the workbook globals");
  }

  while (true) {
    if (!reader.next(record) || record.type == record::kBof) {
      throw FormatError("the workbook globals end without an EOF record");
    }
    if (record.type == record::kEof) break;
    if (record.type == record::kFilePass) {
      // Only the first one decrypts; the decrypted stream keeps it (every offset stays as it
      // was), and reading goes on after it.
      if (m_decrypted) continue;
      m_decrypted = true;
      std::optional<std::string> plain =
          crypto::decryptBiffStream(m_stream, record.offset, true, passwords);
      if (!plain) throw AutomationError::passwordProtected();
      const std::size_t next = reader.offset();
      m_source->replace(std::move(*plain));
      m_stream = m_source->bytes;
      reader = BiffRecordReader(m_stream, next);
      continue;
    }
    try {
      readGlobalRecord(record, reader);
    } catch (const FormatError& error) {
      throw FormatError(std::string(error.what()) + " in the " + recordName(record.type) +
                        " record at byte " + std::to_string(record.offset) +
                        " of the workbook stream");
    }
  }

  // Many sheets may name the same offset; each is looked at once.
  std::unordered_map<std::uint32_t, bool> dialogs;
  for (std::size_t i = 0; i < m_info.sheets.size(); ++i) {
    if (m_info.sheets[i].kind != SheetKind::Worksheet) continue;
    const auto [it, added] = dialogs.try_emplace(m_sheetOffsets[i], false);
    if (added) it->second = isDialogSheet(m_stream, m_sheetOffsets[i]);
    if (it->second) m_info.sheets[i].kind = SheetKind::Dialog;
  }
}

void XlsWorkbook::readGlobalRecord(const BiffRecord& record, BiffRecordReader& reader) {
  const std::string_view data = record.data;
  const auto need = [&](std::size_t size) {
    if (data.size() < size) {
      throw FormatError("a body of " + std::to_string(data.size()) + " bytes is too short");
    }
  };
  switch (record.type) {
    case record::kDateMode:
      need(2);
      m_info.date1904 = readU16(data, 0) != 0;
      break;
    case record::kFormat: {
      need(2);
      const std::string_view body = data.substr(2);
      ContinuedRecord code({&body, 1});
      // Some writers miscount a code's characters. A code only decides how values look, so
      // an unreadable one leaves its id to the built-in code (or General) instead of costing
      // the whole workbook.
      try {
        m_info.formatCodes[readU16(data, 0)] = code.readUnicodeString();
      } catch (const FormatError&) {
        m_info.formatCodes.erase(readU16(data, 0));
      }
      break;
    }
    case record::kXf:
      need(4);
      m_info.styleFormats.push_back(readU16(data, 2));
      break;
    case record::kBoundSheet: {
      need(6);
      const std::string_view body = data.substr(6);
      ContinuedRecord nameBytes({&body, 1});
      SheetInfo sheet;
      sheet.name = nameBytes.readShortUnicodeString();
      const BoundSheetType type = readBoundSheetType(data, sheet);
      if (type == BoundSheetType::VbaModule) return;
      if (type == BoundSheetType::Unknown) {
        throw FormatError("sheet '" + sheet.name + "' has unknown type " +
                          std::to_string(readU8(data, 5)));
      }
      m_info.sheets.push_back(std::move(sheet));
      m_sheetOffsets.push_back(readU32(data, 0));
      break;
    }
    case record::kSst: {
      // Only the first table counts: cells index it, and a second one would shift them.
      if (m_sharedStringsRead) break;
      m_sharedStringsRead = true;
      std::vector<std::string_view> fragments{data};
      reader.takeContinues(fragments);
      ContinuedRecord table(fragments);
      table.readU32();  // total number of uses: not needed
      const std::uint32_t unique = table.readU32();
      // The declared count only limits the loop; the pool grows with what is really there.
      for (std::uint32_t i = 0; i < unique && !table.atEnd(); ++i) {
        try {
          m_sharedStrings.add(table.readRichExtendedString());
        } catch (const FormatError& error) {
          throw FormatError(std::string(error.what()) + " (shared string " + std::to_string(i) +
                            ")");
        }
      }
      break;
    }
    default:
      break;
  }
}

std::unique_ptr<SheetCells> XlsWorkbook::loadSheet(std::size_t index) {
  if (index >= m_info.sheets.size()) {
    throw AutomationError(kBadIndex,
                          "sheet index " + std::to_string(index) + " is past the last sheet");
  }
  XlsSheetReader reader(m_stream, m_sharedStrings, m_info.styleFormats.size(),
                        m_info.sheets[index].name);
  return reader.read(m_sheetOffsets[index]);
}

}  // namespace excel::xls

namespace excel::xls {

void XlsWorkbook::streamSheet(std::size_t index, CellSink& sink) {
  if (index >= m_info.sheets.size()) {
    throw AutomationError(kBadIndex,
                          "sheet index " + std::to_string(index) + " is past the last sheet");
  }
  const std::size_t offset = m_sheetOffsets[index];
  std::size_t end = m_stream.size();
  for (const std::uint32_t other : m_sheetOffsets) {
    if (other > offset) end = std::min<std::size_t>(end, other);
  }
  XlsSheetReader reader(m_stream, m_sharedStrings, m_info.styleFormats.size(),
                        m_info.sheets[index].name);
  reader.read(offset, end, sink);
}

}  // namespace excel::xls
