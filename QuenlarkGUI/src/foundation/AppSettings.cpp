/*
 * Reads and writes preferences through one QSettings store and tells listeners about each change.
 * A change goes into the store at once, is announced, and reaches the disk in a single save queued
 * for the next pass of the event loop. After a failed save the next one moves the values into a
 * newly opened store before writing. Reduced motion also falls back to KDE and GTK configuration
 * files when the user has made no choice.
 */
#include "foundation/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace Quenlark {

// The opener is kept because save() may need a second store over the same file. m_open is declared
// before m_settings, so it is ready when the initialiser calls it.
AppSettings::AppSettings(QObject *parent)
    : QObject(parent), m_open([] { return std::make_unique<QSettings>(); }), m_settings(m_open()) {}

AppSettings::AppSettings(const QString &iniFilePath, QObject *parent)
    : QObject(parent), m_open([iniFilePath] { return std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat); }),
      m_settings(m_open()) {}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
AppSettings::~AppSettings() = default;

QVariant AppSettings::value(const QString &key) const { return m_settings->value(key); }

bool AppSettings::contains(const QString &key) const { return m_settings->contains(key); }

bool AppSettings::boolValue(const QString &key, bool fallback) const {
    const QVariant stored = m_settings->value(key);
    if (!stored.isValid() || stored.isNull())
        return fallback;
    // INI files hand Booleans back as the texts "true" and "false".
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // Takes in numbers as well as texts: a stored 1 or " TRUE " reads as true, while "yes" gives
    // the fallback.
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

QString AppSettings::stringValue(const QString &key, const QString &fallback) const {
    const QVariant stored = m_settings->value(key);
    if (!stored.isValid() || stored.isNull())
        return fallback;
    return stored.toString();
}

QByteArray AppSettings::dataValue(const QString &key) const {
    const QVariant stored = m_settings->value(key);
    if (!stored.isValid() || stored.isNull())
        return {};
    return stored.toByteArray();
}

QString AppSettings::browserSearchEngine() const {
    const QString engine = stringValue(SettingsKey::browserSearchEngine);
    if (engine == QLatin1String("google") || engine == QLatin1String("bing"))
        return engine;
    return QStringLiteral("duckduckgo");
}

bool AppSettings::reduceMotion() const {
    // A stored false must win over the desktop, so presence is tested and not the value.
    if (m_settings->contains(SettingsKey::reduceMotion))
        return boolValue(SettingsKey::reduceMotion);
    // The outer optional says whether the desktop has been asked, the inner one what it answered.
    // An answer of none is remembered too, so the files are not read again.
    if (!m_desktopReducesMotion)
        m_desktopReducesMotion =
            desktopReducesMotion(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return m_desktopReducesMotion->value_or(false);
}

std::optional<bool> AppSettings::desktopReducesMotion(const QString &configDirectory) {
    if (configDirectory.isEmpty())
        return std::nullopt;
    const QString kde = configDirectory + QStringLiteral("/kdeglobals");
    if (QFileInfo::exists(kde)) {
        const QSettings globals(kde, QSettings::IniFormat);
        bool ok = false;
        // A missing or non-numeric factor leaves `ok` false and the GTK files decide. A factor of
        // 0 gives true, 0.5 gives false.
        const double factor = globals.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
        if (ok)
            return factor <= 0;
    }
    // GTK 4 is asked first; a missing file, a missing key or an unknown text moves on to GTK 3.
    // The answer is inverted, as the key says whether animations are enabled.
    for (const char *version : {"gtk-4.0", "gtk-3.0"}) {
        const QString path =
            configDirectory + QLatin1Char('/') + QLatin1String(version) + QStringLiteral("/settings.ini");
        if (!QFileInfo::exists(path))
            continue;
        const QSettings gtk(path, QSettings::IniFormat);
        const QVariant value = gtk.value(QStringLiteral("Settings/gtk-enable-animations"));
        if (!value.isValid())
            continue;
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return true;
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return false;
    }
    return std::nullopt;
}

void AppSettings::setValue(const QString &key, const QVariant &value) {
    // Writing an equal value does nothing, so a view that writes back what it was just told cannot
    // start a loop of signals.
    if (m_settings->contains(key) && m_settings->value(key) == value)
        return;
    // The store changes before the announcement, so a slot that reads the key sees the new value.
    m_settings->setValue(key, value);
    scheduleSave();
    announce(key);
}

void AppSettings::remove(const QString &key) {
    if (!m_settings->contains(key))
        return;
    m_settings->remove(key);
    scheduleSave();
    announce(key);
}

void AppSettings::scheduleSave() {
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    // Runs once control returns to the event loop, so three changes in one turn cause one save.
    // With `this` as context the call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, &AppSettings::save);
}

void AppSettings::save() {
    // Cleared before saveFinished is emitted, so a slot that changes a setting can queue another
    // save.
    m_saveScheduled = false;
    if (m_saveFailed) {
        // A store keeps the first error it met: a fresh one over the same
        // file takes every value and tries again.
        std::unique_ptr<QSettings> fresh = m_open();
        const QStringList keys = m_settings->allKeys();
        // The file may still hold keys that were removed while it could not be written; without
        // this step they would come back.
        for (const QString &key : fresh->allKeys())
            if (!keys.contains(key))
                fresh->remove(key);
        for (const QString &key : keys)
            fresh->setValue(key, m_settings->value(key));
        m_settings = std::move(fresh);
    }
    // Writes now instead of at a time Qt chooses, so that the status below tells how this save
    // went.
    m_settings->sync();
    m_saveFailed = m_settings->status() == QSettings::AccessError;
    emit saveFinished(m_saveFailed
                          ? QDir::toNativeSeparators(m_settings->fileName()) + QStringLiteral(" could not be written")
                          : QString());
}

void AppSettings::announce(const QString &key) {
    // Sent for every key. A property with its own NOTIFY signal also needs a branch below, or
    // bindings to it will not update.
    emit valueChanged(key);
    if (key == QLatin1String(SettingsKey::developerToolsEnabled))
        emit developerToolsEnabledChanged();
    else if (key == QLatin1String(SettingsKey::shortcutCheatSheetFooterEnabled))
        emit shortcutCheatSheetFooterEnabledChanged();
    else if (key == QLatin1String(SettingsKey::reduceMotion))
        emit reduceMotionChanged();
}

} // namespace Quenlark
