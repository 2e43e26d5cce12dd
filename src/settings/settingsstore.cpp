#include "settings/settingsstore.h"

#include <QCoreApplication>

std::unique_ptr<QSettings> settingsStore()
{
    return std::make_unique<QSettings>(QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName());
}
