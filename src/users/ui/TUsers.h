#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QSqlTableModel;
class QTableView;
class RowKey;
class TFieldEditor;
class Translator;
class UsersEditModel;

// "Utilizatori": the users of the program, a record editor on the left and
// the list on the right. Passwords are typed in clear and stored hashed;
// the stored hash is never shown.
class TUsers : public QWidget {
    Q_OBJECT
public:
    TUsers(const QString& connectionName, RowKey& keys, QWidget* parent = nullptr);
    void applyLanguage(const Translator& t);

    // Shows the window maximised and in front, over a fresh reading of the table.
    void open();
    TFieldEditor& editor() const { return *editor_; }
    QTableView& list() const { return *list_; }
    UsersEditModel& model() const { return *model_; }

    // Asks before a user is deleted; the default shows a dialog.
    std::function<bool()> confirmDelete;
    // Tells why the rows could not be saved; the default shows a dialog.
    std::function<void(const QString&)> showError;

public Q_SLOTS:
    void insertUser();
    void deleteUser();
    bool save();     // "Salvează": store the changes and close
    void discard();  // "Renunţă": forget them and close

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void fitContents();
    void goTo(int row);
    void sortBy(int column);
    // Why the pending rows cannot be saved; empty when they can. Trims the
    // login names of the rows being saved.
    QString refusal();

    QSqlTableModel* table_;
    UsersEditModel* model_;
    TFieldEditor* editor_;
    QTableView* list_;
    QPushButton* save_;
    QPushButton* cancel_;
    int sortColumn_ = 0;
    bool ascending_ = true;
    bool closingBySave_ = false;
    QString nameTakenText_;
    QString typeNeededText_;
};
