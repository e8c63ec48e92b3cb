#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "excel/string_pool.h"
#include "excel/workbook_source.h"
#include "excel/xlsx/relationships.h"
#include "excel/xlsx/xlsx_sheet.h"
#include "excel/xlsx/xlsx_workbook.h"
#include "excel/xlsx/zip_archive.h"

namespace excel::xlsx {

// What the XML and the binary workbook readers share above the parts themselves: where the
// workbook part is, how a sheet's relationship becomes a sheet. Every function throws
// FormatError with the reason.

// The workbook part, found through the package's officeDocument relationship whatever its
// name; it must be in the package.
std::string workbookPartName(const Relationships& packageRelationships, const ZipArchive& archive);

// Whether the workbook part is an Excel Binary Workbook part (workbook.bin) rather than XML:
// its content type in [Content_Types].xml decides when it names either kind of workbook;
// otherwise (no content types part, a damaged one, no entry for the part, another type) a
// name ending in ".bin" does.
bool isBinaryWorkbookPart(ZipArchive& archive, std::string_view workbookPart,
                          const PartLimits& limits);

// The kind of sheet a workbook relationship of this type (its last segment) leads to.
std::optional<SheetKind> sheetKind(std::string_view relationshipType);

// The part the first workbook relationship of `type` leads to, or "" when there is none.
// A relationship to a part the package lacks is damage (`what` names it in the message).
std::string optionalPart(const Relationships& relationships, std::string_view type,
                         const ZipArchive& archive, std::string_view what);

// Turns the workbook's sheet entries into `info.sheets` and the parts they live in (`parts`,
// by sheet index). An entry with an empty relationship id (a macro module some writers list
// among the sheets) is left out; every other must lead to a sheet relationship of a known
// kind, and no two sheets may share a part. Throws when no sheet is left.
void listSheets(std::vector<WorkbookSheetEntry>& entries, const Relationships& relationships,
                const ZipArchive& archive, WorkbookInfo& info, std::vector<std::string>& parts);

// Reads one sheet part (its name and what reading it needs from the workbook) into a sink.
using SheetPartReader =
    std::function<void(const std::string& part, const SheetContext&, CellSink& sink)>;

// WorkbookSource::streamSheet for a package whose sheets are `info.sheets`, living in `parts`
// (by sheet index): a chart sheet reports nothing, its part unread; any other sheet is what
// `read` reports of its part. Unlike the functions above, throws AutomationError: with code
// kBadIndex for an index past the end, and AutomationError::damaged naming the sheet for a
// FormatError or running out of memory while reading. Lets through what the sink throws.
void streamPackageSheet(const WorkbookInfo& info, const std::vector<std::string>& parts,
                        const StringPool& sharedStrings, std::size_t index, CellSink& sink,
                        const SheetPartReader& read);

// WorkbookSource::loadSheet the same way: the cells streamPackageSheet reports, stored and
// finished. `sharedStrings` must outlive the cells.
std::unique_ptr<SheetCells> loadPackageSheet(const WorkbookInfo& info,
                                             const std::vector<std::string>& parts,
                                             const StringPool& sharedStrings, std::size_t index,
                                             const SheetPartReader& read);

}  // namespace excel::xlsx
