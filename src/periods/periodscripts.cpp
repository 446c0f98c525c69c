/*
 * Picks the SQL scripts that a new period database receives and reads them from the Qt resources.
 * RunOrder asks the three selector functions for script names, where an empty name means there is
 * nothing to run, and returns bare names in order. LoadResource turns such a name into a path
 * through resourcePath, and SaveResourceToFile builds on it to put a copy on disk. No SQL runs
 * here and no state is kept between calls.
 */
#include "periods/periodscripts.h"
#include "platform/persiantext.h"

#include "periods/doreh.h"

#include "platform/safefile.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace PeriodScripts {

QString resourcePath(const QString &scriptName)
{
    return u":/sql/period/"_s + scriptName + u".sql"_s;
}

QString baseScript(int system)
{
    switch (system) {
    case 101:
        return u"ScriptMali"_s;
    case 201:
        return u"DabirScript"_s;
    case 310:
        return u"UskaveldScript"_s;
    default:
        return QString();
    }
}

QString distributionScript(int customerProfile)
{
    return customerProfile == Profile::Quorvesh ? u"Pakhsh_QuorveshScript"_s : u"Pakhsh_GeneralScript"_s;
}

QString extensionScript(int customerProfile)
{
    switch (customerProfile) {
    case Profile::Tulmerin:
        return u"TulmerinScript"_s;
    case Profile::Hydrolic:
        return u"HydrolicScript"_s;
    case Profile::Roznameh:
        return u"RoznamehScript"_s;
    case Profile::Ulvereth:
        return u"UlverethScript"_s;
    case Profile::Pirolund:
        return u"PirolundScript"_s;
    case Profile::CostControl:
        return u"CostControlScript"_s;
    case Profile::Packing:
        return u"PackingScript"_s;
    case Profile::BoodjehVelmorisk:
        return u"BoodjehVelmoriskScript"_s;
    case Profile::Boodjeh:
        return u"BoodjehScript"_s;
    case Profile::ControlDam:
        return u"ControlDamScript"_s;
    default:
        return QString();
    }
}

// The order is fixed by the sequence of appends. For example, system 201 with profile 0 and
// systems {150} gives DabirScript, Pakhsh_GeneralScript, CarReceptionScript, CalcValueScript.
QStringList RunOrder(int system, int customerProfile, const QList<int> &systems)
{
    QStringList order;
    const QString base = baseScript(system);
    // A system without a base script runs none (never a stale "Dr.sql").
    if (!base.isEmpty())
        order << base;
    order << distributionScript(customerProfile) << u"CarReceptionScript"_s;
    const QString extension = extensionScript(customerProfile);
    // A profile's extension is dropped without an error when the system belongs to another family.
    if (!extension.isEmpty() && DorehFamily::of(system) == DorehFamily::Financial)
        order << extension;
    if (systems.contains(123))
        order << u"SabteSefareshScript"_s;
    if (systems.contains(150))
        order << u"CalcValueScript"_s;
    return order;
}

// On failure *bytes keeps its old content; error may be null, bytes may not.
bool LoadResource(const QString &scriptName, QByteArray *bytes, QString *error)
{
    QFile resource(resourcePath(scriptName));
    if (!resource.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"اسكريپت %1 در برنامه پيدا نشد."_s.arg(LeftToRight(scriptName));
        return false;
    }
    *bytes = resource.readAll();
    return true;
}

bool SaveResourceToFile(const QString &scriptName, const QString &file, QString *error)
{
    QByteArray bytes;
    // Loading comes first, so an unknown script name returns before the target file is touched.
    if (!LoadResource(scriptName, &bytes, error))
        return false;
    QString why;
    if (SafeFile::writeFile(file, bytes, &why))
        return true;
    if (error)
        *error = u"فايل %1 نوشته نشد: %2"_s.arg(LeftToRight(file), why);
    return false;
}

} // namespace PeriodScripts
