/*
 * Swaps the QTranslator for Qt's own dialog texts when the interface language changes. The
 * previous translator is always removed first. English installs nothing, and other languages load
 * the qtbase catalogue for their locale from Qt's translations folder.
 */
#include "common/ui/ToolkitLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "common/TraceLog.h"

namespace {

QLocale LocaleOf(const std::string& language)
{
    if (language == "Simplified Chinese")
        return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    if (language == "Traditional Chinese")
        return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    // Any unrecognised name falls back to US English and so installs no translation.
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// The translation installed for the current language; owned here, UI thread only.
std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

bool FollowInterfaceLanguage(const std::string& language)
{
    const QLocale locale = LocaleOf(language);
    // Removed before the new load, so a failed load leaves no translator installed and the dialogs
    // fall back to English.
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
    // The toolkit's own texts are English.
    if (locale.language() == QLocale::English)
        return true;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // QTranslator tries qtbase files named after each of the locale's UI languages, joined with
    // "_", in that folder.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        WriteTrace("FollowInterfaceLanguage no qtbase translation for %s in %s\n", language.c_str(),
                   folder.toLocal8Bit().constData());
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // Kept in the static holder because the translator must stay alive while it is installed.
    Installed() = std::move(translator);
    return true;
}
