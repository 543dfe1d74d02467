#include "core/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication *app)
{
    if (!app) return false;
    const QString name = QStringLiteral("QtJapanese");
    if (app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly)) return true;
    auto *t = new QTranslator(app);
    t->setObjectName(name);
    if (!t->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    return true;
}
