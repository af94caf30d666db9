#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <memory>

#include "widgets/FieldInfo.h"
#include "widgets/FieldKinds.h"
#include "widgets/FieldSettings.h"

class QAbstractButton;
class QAbstractItemModel;
class QDataWidgetMapper;
class QLabel;
class QPushButton;
class FieldDelegate;
class FieldPasswordStyle;

// The editor of a record's fields: given a data source it builds by itself one
// titled editing control per field of the current record, arranges them in
// its scrollable area, and keeps per-field settings (kind of control, size,
// read-only, masking, fixed item list, an extra button) that the owning window
// changes field by field through `Field` and the `Cf_` views. The controls are
// bound to the data source, so editing in them edits the current record.
//
// The built widgets are named after their field: field + "titlu" (the title),
// field + "camp" (the control), field + "buton" (the button).
class TFieldEditor : public QScrollArea {
    Q_OBJECT
public:
    explicit TFieldEditor(QWidget* parent = nullptr);
    ~TFieldEditor() override;

    // ---- Data source and current record.
    QAbstractItemModel* DataSource() const { return source_; }
    // Removes the built controls, lists the source's fields with their
    // default settings and, with Cf_Refresh on, builds the controls again.
    void setDataSource(QAbstractItemModel* model);
    int currentRow() const { return row_; }
    void setCurrentRow(int row);
    // Writes the changed controls into the record, then asks the source to
    // keep it (a table with manual submission still needs its submitAll).
    bool submit();
    // Shows the record's values again, dropping changes not yet written.
    void revert();
    QDataWidgetMapper* mapper() const { return mapper_; }
    const QList<FieldInfo>& fields() const { return fields_; }

    // ---- The per-field lists, one entry per field of the data source.
    const FieldSettings& lists() const { return lists_; }
    const QStringList& Campuri() const { return lists_.Campuri; }
    const QStringList& CampVizibil() const { return lists_.CampVizibil; }
    const QStringList& CampParola() const { return lists_.CampParola; }
    const QStringList& ButonVizibil() const { return lists_.ButonVizibil; }
    const QStringList& LungimeButon() const { return lists_.LungimeButon; }
    const QStringList& NumeButon() const { return lists_.NumeButon; }
    const QStringList& NumaiCitire() const { return lists_.NumaiCitire; }
    const QStringList& ListaFixa() const { return lists_.ListaFixa; }
    const QStringList& TipCamp() const { return lists_.TipCamp; }
    const QStringList& XCamp() const { return lists_.XCamp; }
    const QStringList& YCamp() const { return lists_.YCamp; }
    const QStringList& TitluCamp() const { return lists_.TitluCamp; }
    const QStringList& ItemsCamp() const { return lists_.ItemsCamp; }

    // ---- The current field and the views of its settings. Setting a view
    // while Field names a field stores it in that field's entry.
    const QString& Field() const { return field_; }
    void setField(const QString& name);
    TTypeEdit Cf_TypeEdit() const { return cf_.type; }
    void setCf_TypeEdit(TTypeEdit kind);
    int Cf_WidthField() const { return cf_.width; }
    void setCf_WidthField(int width);
    int Cf_HeightField() const { return cf_.height; }
    void setCf_HeightField(int height);
    bool Cf_VisibleField() const { return cf_.visible; }
    void setCf_VisibleField(bool on);
    bool Cf_VisibleButton() const { return cf_.buttonVisible; }
    void setCf_VisibleButton(bool on);
    int Cf_WidthButton() const { return cf_.buttonWidth; }
    void setCf_WidthButton(int width);
    const QString& Cf_NameButton() const { return cf_.buttonName; }
    void setCf_NameButton(const QString& caption);
    bool Cf_PasswordField() const { return cf_.password; }
    void setCf_PasswordField(bool on);
    bool Cf_ReadOnly() const { return cf_.readOnly; }
    void setCf_ReadOnly(bool on);
    bool Cf_FixList() const { return cf_.fixList; }
    void setCf_FixList(bool on);
    const QString& Cf_TitleField() const { return cf_.title; }
    void setCf_TitleField(const QString& title);
    const QStringList& Cf_Items() const { return cf_.items; }
    void setCf_Items(const QStringList& items);

    // When on, a changed setting shows at once; when off, changes are only
    // recorded, and switching it on again builds the controls once.
    bool Cf_Refresh() const { return refresh_; }
    void setCf_Refresh(bool on);

    // ---- Layout and looks.
    TDesignStile DesignStile() const { return stile_; }
    void setDesignStile(TDesignStile stile);
    // Both modes place the controls in the editor's area: a widget belongs to
    // the widget that shows it, so the mode is kept for the windows that store
    // it and changes nothing else.
    TDesignMode DesignMode() const { return mode_; }
    void setDesignMode(TDesignMode mode) { mode_ = mode; }
    int MaxFieldHor() const { return maxHor_; }
    void setMaxFieldHor(int width) { maxHor_ = width; }
    int MaxFieldVer() const { return maxVer_; }
    void setMaxFieldVer(int height) { maxVer_ = height; }
    QChar PasswordChar() const { return passwordChar_; }
    void setPasswordChar(QChar mask);
    ScrollBars ScrollBarField() const { return scrollBars_; }
    void setScrollBarField(ScrollBars bars);
    Qt::Alignment TitleAlign() const { return titleAlign_; }
    void setTitleAlign(Qt::Alignment align);
    const QFont& TitleFont() const { return titleFont_; }
    void setTitleFont(const QFont& font);

    // Builds every control again from the lists.
    void RefreshField();
    // Frees every widget named after a field with "camp", "titlu" or "buton".
    void DeleteField();

    // The built widgets of a field; null when there is none.
    QWidget* control(const QString& field) const;
    QLabel* title(const QString& field) const;
    QAbstractButton* button(const QString& field) const;
    // The area the controls are placed on.
    QWidget* canvas() const { return canvas_; }

Q_SIGNALS:
    void OnDate(TFieldEditor* editor, QAbstractItemModel* dataSource, const QString& field);
    void OnEdit(TFieldEditor* editor, QAbstractItemModel* dataSource, const QString& field);
    void OnGraphic(TFieldEditor* editor, QAbstractItemModel* dataSource, const QString& field);
    void OnMemo(TFieldEditor* editor, QAbstractItemModel* dataSource, const QString& field);
    void OnRichText(TFieldEditor* editor, QAbstractItemModel* dataSource, const QString& field);
    void OnTime(TFieldEditor* editor, QAbstractItemModel* dataSource, const QString& field);
    // The controls were built again.
    void controlsBuilt();

protected:
    // The handler of every field button: the event it fires depends on the
    // data type of the field the button is named after.
    virtual void ButtonClick(QAbstractButton* button);
    virtual void DoDate(const QString& field);
    virtual void DoEdit(const QString& field);
    virtual void DoGraphic(const QString& field);
    virtual void DoMemo(const QString& field);
    virtual void DoRichText(const QString& field);
    virtual void DoTime(const QString& field);

    void resizeEvent(QResizeEvent* event) override;

private:
    struct Built {
        int field;
        QLabel* title;
        QWidget* control;     // null when the control is hidden
        QPushButton* button;  // null when the button is hidden
    };

    void sourceChanged();
    void loadCurrent();
    int storeCurrent();
    QWidget* makeControl(const FieldEntry& e);
    void placeControls();
    void applyReadOnly(QWidget* control, bool on);
    void applyPassword(QWidget* control, bool on);
    void applyScrollBars(QWidget* control);
    void applyTitle(int field);

    QWidget* canvas_;
    QDataWidgetMapper* mapper_;
    FieldDelegate* delegate_;
    std::unique_ptr<FieldPasswordStyle> passwordStyle_;
    QPointer<QAbstractItemModel> source_;
    QList<FieldInfo> fields_;
    FieldSettings lists_;
    QList<Built> built_;
    int row_ = -1;

    QString field_;
    FieldEntry cf_;
    bool refresh_ = true;

    TDesignStile stile_ = TDesignStile::VerticalOnly;
    TDesignMode mode_ = TDesignMode::Automatic;
    int maxHor_ = 200;
    int maxVer_ = 200;
    QChar passwordChar_ = QLatin1Char('*');
    ScrollBars scrollBars_ = ScrollBars::Both;
    Qt::Alignment titleAlign_ = Qt::AlignLeft;
    QFont titleFont_;
};

using FieldEditor = TFieldEditor;
