#include "app/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace pellomir::app {

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installQtTranslations(const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    // qtbase alone: the widgets' texts are there, and the other modules are not used.
    if (!translator->load(QStringLiteral("qtbase_zh_TW"), folder) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    translator.release()->setParent(QCoreApplication::instance());
    return true;
}

}  // namespace pellomir::app
