// TBtnPesquisa: the lookup button beside a field. It takes no focus, so clicking it never moves
// the focus out of the field it serves.
#pragma once

#include "host/data/dataset.h"
#include "host/export.h"
#include "host/vcl/dispatch.h"

#include <QPointer>
#include <QToolButton>
#include <functional>

namespace comp {

class KVDHOST_EXPORT TBtnPesquisa final : public QToolButton {
    Q_OBJECT
public:
    // Runs before anything is shown, typically to open the data set with the lookup's parameters.
    // Continue comes in true; a handler that sets it to false cancels the lookup (nothing is shown
    // and OnAfterPesq does not run).
    using TBeforePesqEvent = std::function<void(vcl::TObject* Sender, bool& Continue)>;

    TBtnPesquisa(QWidget* parent, const QString& name);

    // The control the button serves; F2 in it works as a click.
    void SetAssociate(QWidget* associate);
    QWidget* Associate() const { return associate_; }
    QString Title;
    data::TDataSource* DataSource = nullptr;
    QString EmptyError;
    void SetGlyph(const QImage& bitmap, int numGlyphs);

    // With OnClick set, a click runs OnClick only; otherwise a click runs the lookup.
    vcl::TNotifyEvent OnClick;
    TBeforePesqEvent OnBeforePesq;
    vcl::TNotifyEvent OnAfterPesq;

    // The lookup: OnBeforePesq (which opens the data set; setting its Boolean to false cancels),
    // then the modal list of the data set's rows under Title, or the EmptyError text when it has
    // no row; after a pick (Enter, double-click, OK) the data set stands on the picked row and
    // OnAfterPesq runs. Escape or Cancel ends it without OnAfterPesq. Errors reach the caller.
    void Pesquisar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void initStyleOption(QStyleOptionToolButton* option) const override;

private:
    void click();
    QPointer<QWidget> associate_;
};

} // namespace comp
