/*
 * Exports an object on the session bus through an adaptor, which the object owns as its child and
 * which forwards calls to target.
 */
#include "telvaniface.h"

#include <QDBusConnection>

TelvanIfaceAdaptor::TelvanIfaceAdaptor(QObject *object, TelvanIface *target)
    : QDBusAbstractAdaptor(object), target_(target)
{
}

bool registerTelvanIface(QObject *object, TelvanIface *target)
{
    new TelvanIfaceAdaptor(object, target);
    return QDBusConnection::sessionBus().registerObject(QLatin1String(kTelvanIfacePath), object,
                                                        QDBusConnection::ExportAdaptors);
}
