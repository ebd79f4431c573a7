// The lookup button: click, F2 in the associated control, and the lookup itself.
#include "host/comp/btnpesquisa.h"

#include "host/comp/glyphs.h"
#include "host/comp/lookupdialog.h"
#include "host/vcl/graphics.h"
#include "host/vcl/presenter.h"

#include <QKeyEvent>
#include <QStyleOptionToolButton>
#include <algorithm>

namespace comp {

TBtnPesquisa::TBtnPesquisa(QWidget* parent, const QString& name) : QToolButton(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    // This class's own click() hides QAbstractButton::click(), so the call runs the handler and
    // does not emit clicked again. F2 reaches the same method directly from eventFilter.
    connect(this, &QAbstractButton::clicked, this, [this] { click(); });
}

// The old control loses the filter first, so F2 there no longer starts a lookup; null just
// detaches. The QPointer turns null if the control is destroyed.
void TBtnPesquisa::SetAssociate(QWidget* associate)
{
    if (associate_)
        associate_->removeEventFilter(this);
    associate_ = associate;
    if (associate_)
        associate_->installEventFilter(this);
}

void TBtnPesquisa::SetGlyph(const QImage& bitmap, int numGlyphs)
{
    setIcon(GlyphIcon(bitmap, numGlyphs, kLookupTransparent));
    // The bitmap holds its glyphs side by side: 32x16 with 2 glyphs gives a 16x16 icon. A count of
    // 0 is taken as 1, which avoids dividing by zero.
    setIconSize(QSize(bitmap.width() / std::max(1, numGlyphs), bitmap.height()));
}

bool TBtnPesquisa::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == associate_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A disabled button offers no lookup: F2 then goes on to the control.
        if (key->key() == Qt::Key_F2 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isEnabled()) {
            click();
            // True ends the event here, so the control does not see this F2.
            return true;
        }
    }
    return QToolButton::eventFilter(watched, event);
}

void TBtnPesquisa::initStyleOption(QStyleOptionToolButton* option) const
{
    QToolButton::initStyleOption(option);
    // The buttons of the same colours share the style's image of their bevel.
    option->palette = vcl::SharedPalette(option->palette);
}

void TBtnPesquisa::click()
{
    vcl::Dispatch([this] {
        if (OnClick)
            OnClick(this);
        else
            Pesquisar();
    });
}

void TBtnPesquisa::Pesquisar()
{
    bool proceed = true;
    if (OnBeforePesq)
        OnBeforePesq(this, proceed);
    if (!proceed)
        return;
    // Read only after OnBeforePesq, since that handler may open the data set or assign another
    // source.
    data::TDataSet* dataSet = DataSource ? DataSource->DataSet : nullptr;
    if (!dataSet || dataSet->IsEmpty()) {
        if (!EmptyError.isEmpty())
            vcl::presenter().ShowMessage(vcl::MessageKind::Information, EmptyError);
        return;
    }
    TLookupDialog dialog(window(), Title, dataSet);
    if (vcl::presenter().ExecDialog(dialog) != QDialog::Accepted)
        return;
    const int row = dialog.SelectedRow();
    // A negative row or a failed move ends here, so OnAfterPesq runs only once SetRecNo has
    // succeeded.
    if (row < 0 || !dataSet->SetRecNo(row))
        return;
    if (OnAfterPesq)
        OnAfterPesq(this);
}

} // namespace comp
