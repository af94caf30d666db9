#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>

class QButtonGroup;

// The controls the field editor builds that the toolkit has no data-aware
// form of. Each shows the field's value through its user property, which is
// what binds it to the current record, and can be made read-only.

// A drop-down. With a fixed list it accepts only its items: a stored value
// that is not one of them shows as no choice rather than as another item.
class FieldComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue USER true)
public:
    explicit FieldComboBox(QWidget* parent = nullptr);
    QString value() const;
    void setValue(const QString& v);
    void setItems(const QStringList& items);
    void setFixedList(bool fixed);
    void setReadOnly(bool on);
    bool isReadOnly() const { return readOnly_; }
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool readOnly_ = false;
};

// A list; its value is the text of the chosen item.
class FieldListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue USER true)
public:
    explicit FieldListBox(QWidget* parent = nullptr);
    QString value() const;
    void setValue(const QString& v);
    void setItems(const QStringList& items);
    void setReadOnly(bool on) { readOnly_ = on; }
    bool isReadOnly() const { return readOnly_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool readOnly_ = false;
};

// A titled group of radio buttons, one per item; its value is the text of the
// checked one.
class FieldRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue USER true)
public:
    explicit FieldRadioGroup(QWidget* parent = nullptr);
    QString value() const;
    void setValue(const QString& v);
    void setItems(const QStringList& items);
    QStringList items() const;
    void setReadOnly(bool on) { readOnly_ = on; }
    bool isReadOnly() const { return readOnly_; }

Q_SIGNALS:
    void chosen();  // the user checked a button

private:
    QButtonGroup* group_;
    bool readOnly_ = false;
};

// A check box that can be made read-only without greying it.
class FieldCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
    void setReadOnly(bool on) { readOnly_ = on; }
    bool isReadOnly() const { return readOnly_; }

protected:
    void nextCheckState() override;

private:
    bool readOnly_ = false;
};

// An image stretched over the control; its value is the stored picture.
class FieldImage : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QByteArray imageData READ imageData WRITE setImageData USER true)
public:
    explicit FieldImage(QWidget* parent = nullptr);
    QByteArray imageData() const { return data_; }
    void setImageData(const QByteArray& data);

private:
    QByteArray data_;
};

// Text that is shown and never edited.
class FieldText : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString value READ text WRITE setText USER true)
public:
    explicit FieldText(QWidget* parent = nullptr);
};

// Moves values between the record and the controls. A control writes its
// value back only when it differs from what it was last given, so a control
// nobody touched leaves the stored value exactly as it was (an empty field
// stays empty, a drop-down showing no choice does not clear the field).
class FieldDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

protected:
    // Multi-line controls keep TAB and Enter for their text.
    bool eventFilter(QObject* object, QEvent* event) override;
};
