// Qt's own texts (the standard buttons, the file dialog) in Traditional Chinese, like the window's.
#pragma once

#include <QString>

namespace pellomir::app {

// The folder where Qt's translations are installed.
QString qtTranslationsFolder();

// Installs Qt's Traditional Chinese translation from `folder`, whatever the system's locale. Returns
// false, and changes nothing, when it cannot be loaded: Qt's texts then stay in English.
bool installQtTranslations(const QString& folder = qtTranslationsFolder());

}  // namespace pellomir::app
