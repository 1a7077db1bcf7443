#include "app/profilefields.h"

#include "app/serveractions.h"
#include "base/prompts.h"
#include "base/serverprofiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The key of a profile for its field, saying why when a stored one cannot be read. The default
// profile's key is the single stored key, with the offer of a new key store that goes with it.
QString loadKey(const QString &profile)
{
    if (profile == ServerProfiles::defaultName())
        return loadAccessKey();
    QString key;
    if (readProfileKey(profile, &key) != ServerSettings::KeyRead::Read) {
        Prompts::current().warning(nullptr, QString(),
                                   QStringLiteral("配置“%1”保存的访问密钥无法读取，请重新输入"
                                                  "访问密钥。")
                                       .arg(profile));
    }
    return key;
}

void storeKey(const QString &profile, const QString &key)
{
    if (profile == ServerProfiles::defaultName()) {
        storeAccessKey(key);
        return;
    }
    if (!writeProfileKey(profile, key))
        Prompts::current().warning(nullptr, QString(), QStringLiteral("访问密钥未能保存。"));
}

} // namespace

ProfileFields::ProfileFields(QComboBox *profiles, QCheckBox *live, QLineEdit *address,
                             QLineEdit *key, QLineEdit *extension, QObject *parent)
    : QObject(parent), m_profiles(profiles), m_live(live), m_address(address), m_key(key),
      m_extension(extension)
{
    m_profiles->setEditable(true);
    m_profiles->setInsertPolicy(QComboBox::NoInsert);
    connect(m_profiles, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (!m_showing)
            choose(m_profiles->itemText(index));
    });
    connect(m_profiles->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!m_showing)
            choose(m_profiles->currentText());
    });
    // Leaving the box with a name typed but not entered takes nothing: the chosen one shows again.
    connect(m_profiles->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!m_showing && m_profiles->currentText() != m_profile)
            m_profiles->setEditText(m_profile);
    });
    connect(m_live, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing)
            return;
        ServerProfile p = ServerProfiles::profile(m_profile);
        p.live = on;
        ServerProfiles::save(p);
    });
}

void ProfileFields::load()
{
    show(ServerProfiles::current());
}

bool ProfileFields::isLive() const
{
    return m_live->isChecked();
}

bool ProfileFields::choose(const QString &name)
{
    if (name == m_profile)
        return true;
    if (!ServerProfiles::isValidName(name)) {
        Prompts::current().warning(nullptr, QString(),
                                   QStringLiteral("“%1”不能作为配置名称：名称不能为空，不能以空格"
                                                  "开始或结束，不能含有控制字符，最多 64 个字。")
                                       .arg(name));
        m_profiles->setEditText(m_profile);
        return false;
    }
    if (!ServerProfiles::exists(name)) {
        // A new profile starts from what the fields show, so that a copy is one name away.
        ServerProfiles::save({name, m_address->text(), m_extension->text(), false});
        storeKey(name, m_key->text());
    }
    ServerProfiles::setCurrent(name);
    show(name);
    emit profileChanged(name);
    return true;
}

void ProfileFields::show(const QString &name)
{
    m_showing = true;
    m_profile = name;
    m_profiles->clear();
    m_profiles->addItems(ServerProfiles::names());
    m_profiles->setCurrentIndex(m_profiles->findText(name));
    const ServerProfile p = ServerProfiles::profile(name);
    m_live->setChecked(p.live);
    m_address->setText(p.address);
    m_extension->setText(p.extension);
    m_key->setText(loadKey(name));
    m_showing = false;
}

void ProfileFields::storeAddressAndKey()
{
    ServerProfiles::setAddress(m_profile, m_address->text().trimmed());
    storeKey(m_profile, m_key->text());
}

void ProfileFields::storeExtension()
{
    ServerProfiles::setExtension(m_profile, m_extension->text().trimmed());
}
