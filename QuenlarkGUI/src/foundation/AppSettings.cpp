#include "foundation/AppSettings.h"

#include <QSettings>

namespace Quenlark {

AppSettings::AppSettings(QObject *parent) : QObject(parent), m_settings(std::make_unique<QSettings>()) {}

AppSettings::AppSettings(const QString &iniFilePath, QObject *parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat)) {}

AppSettings::~AppSettings() = default;

AppSettings &AppSettings::shared() {
    static AppSettings *instance = new AppSettings(); // lives as long as the process
    return *instance;
}

QVariant AppSettings::value(const QString &key) const { return m_settings->value(key); }

bool AppSettings::contains(const QString &key) const { return m_settings->contains(key); }

bool AppSettings::boolValue(const QString &key, bool fallback) const {
    const QVariant stored = m_settings->value(key);
    if (!stored.isValid() || stored.isNull())
        return fallback;
    // INI files hand Booleans back as the texts "true" and "false".
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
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

void AppSettings::setValue(const QString &key, const QVariant &value) {
    if (m_settings->contains(key) && m_settings->value(key) == value)
        return;
    m_settings->setValue(key, value);
    announce(key);
}

void AppSettings::remove(const QString &key) {
    if (!m_settings->contains(key))
        return;
    m_settings->remove(key);
    announce(key);
}

void AppSettings::announce(const QString &key) {
    emit valueChanged(key);
    if (key == QLatin1String(SettingsKey::developerToolsEnabled))
        emit developerToolsEnabledChanged();
    else if (key == QLatin1String(SettingsKey::shortcutCheatSheetFooterEnabled))
        emit shortcutCheatSheetFooterEnabledChanged();
}

} // namespace Quenlark
