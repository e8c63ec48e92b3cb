#include "mysql/status.h"

namespace mysql {

std::string Status::toString() const {
  if (isOk()) return "OK";
  return "ERROR " + std::to_string(m_code) + ": " + m_message;
}

}  // namespace mysql
