#pragma once
// The server profile chooser beside the address field: the combo box of profiles (typing a new
// name and pressing Enter makes one from the fields as they stand), the "正式" box that marks the
// chosen profile as live, and the address, key and extension fields, which show the chosen
// profile's values and are stored into it when used.

#include <QObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;

class ProfileFields : public QObject
{
    Q_OBJECT

public:
    // The widgets are not owned and must outlive this object; the combo box is made editable.
    ProfileFields(QComboBox *profiles, QCheckBox *live, QLineEdit *address, QLineEdit *key,
                  QLineEdit *extension, QObject *parent = nullptr);

    // Fills the combo box with the stored profiles and shows the current one.
    void load();
    // The chosen profile and whether it is live.
    QString profile() const { return m_profile; }
    bool isLive() const;
    // Makes name the chosen profile and shows its fields, making it from the fields as they stand
    // when there is none of that name. A name that cannot be a profile's is warned about and the
    // chosen profile stays. True when name is the chosen profile afterwards.
    bool choose(const QString &name);
    // Stores the address and key fields into the chosen profile (as the upload does).
    void storeAddressAndKey();
    // Stores the extension field into the chosen profile (as the call does).
    void storeExtension();

signals:
    void profileChanged(const QString &name);

private:
    void show(const QString &name);

    QComboBox *m_profiles = nullptr;  // not owned
    QCheckBox *m_live = nullptr;      // not owned
    QLineEdit *m_address = nullptr;   // not owned
    QLineEdit *m_key = nullptr;       // not owned
    QLineEdit *m_extension = nullptr; // not owned
    QString m_profile;
    bool m_showing = false; // filling the widgets: their signals are no user's choice
};
