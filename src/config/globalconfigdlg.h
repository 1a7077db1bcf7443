#pragma once
// The script-wide settings: voices and speech synthesis, recognition and recording, the NLP
// service and its synonym groups, agent notification, intent categories and the large-model
// service. The dialog copies the document's sections into its widgets when it is built and writes
// them back only when it is accepted; a field the user did not edit keeps its stored value. Every
// write goes through the document's owner, one root member ("global", "synonym", ...) at a time,
// and only for the members that accepting changes.

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class QTreeWidgetItem;
struct JsonObject;

namespace Ui {
class GlobalConfigDlg;
}

class GlobalConfigDlg : public QDialog
{
    Q_OBJECT

public:
    explicit GlobalConfigDlg(QWidget *parent = nullptr);
    ~GlobalConfigDlg() override;

public slots:
    void addvoice();
    void delvoice();
    void selectvoicedir();
    void accept() override;
    void reject() override;
    void addsynonymgroup();
    void addsynonymword();
    void delsynonym();
    void addcategoryname();
    void addcategoryrule();
    void delcategory();

private:
    void setUpWidgets();
    void load(const JsonObject *root);
    void loadSynonymGroups(const JsonObject *root);
    void loadCategories(const JsonObject *root);
    void trackEdits();
    // Writes the fields into root, an object holding copies of the document's sections.
    void save(JsonObject *root);
    void saveSynonymGroups(JsonObject *root);
    void saveCategories(JsonObject *root);
    void synonymItemChanged(QTreeWidgetItem *item);
    bool edited(const char *path) const { return m_edited.contains(QLatin1String(path)); }
    void markEdited(const char *path) { m_edited.insert(QLatin1String(path)); }

    std::unique_ptr<Ui::GlobalConfigDlg> m_ui;
    // The vocabulary of the classification page, fixed for the dialog's lifetime.
    QStringList m_variableLabels;
    QStringList m_variableIds;
    QStringList m_operators;
    // Document paths of the fields the user has edited since loading.
    QSet<QString> m_edited;
    // Set while the dialog itself changes the synonym tree, so that only the user's edits are
    // checked as renames.
    bool m_fillingSynonyms = false;
};
