#pragma once
// How the import tests map a file's columns onto catalogue fields.
#include <QList>
#include <QStringList>

#include "data/Connection.h"
#include "records/ImportEngine.h"

// The mapping of a file's titles to catalogue fields of a kind, by COL_NAME
// ("" leaves a title unmapped). Without colNames each title is a COL_NAME.
QList<ImportColumn> MapImportColumns(Connection &c, const QString &kind, const QStringList &titles,
                                     const QStringList &colNames = {});
