#include "excel/application.h"

#include "excel/automation_error.h"
#include "excel/workbook_file.h"
#include "excel/workbook_state.h"

namespace excel {

Workbook Workbooks::Open(const std::string& path, const OpenOptions& options) {
  if (m_quit) throw AutomationError::nullObject();
  auto book = std::make_shared<WorkbookState>(openWorkbookFile(path, options));
  std::erase_if(m_open, [](const std::shared_ptr<WorkbookState>& b) { return b.use_count() == 1; });
  m_open.push_back(book);
  return Workbook(std::move(book));
}

Application::~Application() { Quit(); }

excel::Workbooks& Application::Workbooks() {
  if (m_workbooks.m_quit) throw AutomationError::nullObject();
  return m_workbooks;
}

void Application::Quit() {
  for (const auto& book : m_workbooks.m_open) book->close();
  m_workbooks.m_open.clear();
  m_workbooks.m_quit = true;
}

}  // namespace excel
