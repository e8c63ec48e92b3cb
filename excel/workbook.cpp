#include "excel/workbook.h"

#include "excel/automation_error.h"
#include "excel/workbook_state.h"

namespace excel {

Sheet::Sheet(std::shared_ptr<WorkbookState> book, std::size_t index)
    : m_book(std::move(book)), m_index(index) {}

std::string Sheet::Name() const { return m_book->info().sheets[m_index].name; }

SheetKind Sheet::Kind() const { return m_book->info().sheets[m_index].kind; }

SheetVisibility Sheet::Visibility() const { return m_book->info().sheets[m_index].visibility; }

excel::Worksheet Sheet::Worksheet() const {
  if (Kind() != SheetKind::Worksheet) throw AutomationError::nullObject();
  return excel::Worksheet(m_book, m_index);
}

Sheets::Sheets(std::shared_ptr<WorkbookState> book) : m_book(std::move(book)) {}

int Sheets::Count() const { return static_cast<int>(m_book->info().sheets.size()); }

Sheet Sheets::Item(int position) const {
  if (position < 1 || position > Count()) throw AutomationError(kBadIndex, "Invalid index.");
  return Sheet(m_book, static_cast<std::size_t>(position - 1));
}

Workbook::Workbook(std::shared_ptr<WorkbookState> book) : m_book(std::move(book)) {}

excel::Sheets Workbook::Sheets() const {
  m_book->checkOpen();
  return excel::Sheets(m_book);
}

void Workbook::Close(bool /*saveChanges*/) { m_book->close(); }

}  // namespace excel
