// The one error type of the core: it carries the text the user is shown.
#pragma once

#include <QString>
#include <stdexcept>

namespace vellora {

class Error : public std::runtime_error
{
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const noexcept { return m_text; }

private:
    QString m_text;
};

} // namespace vellora
