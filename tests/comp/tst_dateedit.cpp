// The date edit through its real widgets: typing with the separators placed, the cursor keys, the
// date check (directly and on leaving the edit), dates in and out, the colour of a valid date,
// other regional settings, and the calendar with its keys, clicks and weekday names.
#include "host/comp/calendar.h"
#include "host/comp/dateedit.h"
#include "host/comp/messages.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/forms.h"
#include "host/vcl/regional.h"
#include "tests/support/testenv.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using testenv::focusedName;

namespace {

// Exercises the date edit and its calendar with simulated clicks and keys on a small form, and
// compares the text, date, focus and messages that result. Each test starts from a fresh
// environment with the focus in the edit before the date. The environment's presenter stands in
// for the user: it records messages and dialogs, and hands an opened dialog to the script a test
// has set. Tests under other regional settings build a second edit, and the settings go back to
// pt_BR after each run. Most tests take their rows from the function of the same name ending in
// _data.
const QStringList kNomeSemana = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                                 QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                                 QStringLiteral("Sábado")};

// An edit before and after the date edit, whose exit runs the date check as the screens do.
class TDateForm final : public vcl::TForm {
public:
    // The tab order is before, date, after, so Tab from a date that passes its check must land in
    // edtDepois. Tests tell a refused exit from an accepted one by that name.
    explicit TDateForm(vcl::TApplication* owner) : vcl::TForm(owner)
    {
        setObjectName(QStringLiteral("frmData"));
        SetClientSize(320, 120);
        before = new vcl::TEdit(this, QStringLiteral("edtAntes"));
        vcl::SetBounds(before, 10, 10, 80, 21);
        before->TabOrder = 0;
        date = new comp::TDateEditPlus(this, QStringLiteral("dtpData"));
        vcl::SetBounds(date, 10, 40, 109, 21);
        date->TabOrder = 1;
        date->NomeSemana = kNomeSemana;
        // For a text that is no date the check shows its message, puts the focus back on the edit
        // and throws EAbort. For a blank or real date it does nothing visible.
        date->OnExit = [this](vcl::TObject*) { date->CheckValidDate(); };
        after = new vcl::TEdit(this, QStringLiteral("edtDepois"));
        vcl::SetBounds(after, 10, 70, 80, 21);
        after->TabOrder = 2;
    }

    vcl::TEdit* before;
    comp::TDateEditPlus* date;
    vcl::TEdit* after;
};

// Keys as the tests write them: "Right Down Ctrl+PageDown Return".
void pressKeys(QWidget* target, const QString& keys)
{
    // The table is built on the first call and shared by later ones. A key that a test needs must
    // be listed here first.
    static const QHash<QString, Qt::Key> names = {
        {QStringLiteral("Left"), Qt::Key_Left},     {QStringLiteral("Right"), Qt::Key_Right},
        {QStringLiteral("Up"), Qt::Key_Up},         {QStringLiteral("Down"), Qt::Key_Down},
        {QStringLiteral("PageUp"), Qt::Key_PageUp}, {QStringLiteral("PageDown"), Qt::Key_PageDown},
        {QStringLiteral("Home"), Qt::Key_Home},     {QStringLiteral("End"), Qt::Key_End},
        {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Enter"), Qt::Key_Enter},
        {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("Backspace"), Qt::Key_Backspace},
        {QStringLiteral("F4"), Qt::Key_F4},
    };
    for (QString key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Qt::KeyboardModifiers mods;
        // Ctrl is stripped before Alt, so a key with both has to be written "Ctrl+Alt+Down". In
        // the other order "Ctrl+Down" would be left over as the name and fail the lookup below.
        if (key.startsWith(QLatin1String("Ctrl+"))) {
            mods |= Qt::ControlModifier;
            key = key.mid(5);
        }
        if (key.startsWith(QLatin1String("Alt+"))) {
            mods |= Qt::AltModifier;
            key = key.mid(4);
        }
        // A failed check returns from this helper alone: the test is marked as failed, but its
        // function runs on to its own next check.
        QVERIFY2(names.contains(key), qPrintable(key));
        QTest::keyClick(target, names.value(key), mods);
    }
}

} // namespace

// QtTest calls init() and cleanup() around each test function and each data row, so no row sees
// the text, focus or messages of the one before.
class tst_DateEdit final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::Env> env;
    // Set again by init() for each row, and not to be used once cleanup() has dropped the
    // environment.
    TDateForm* form = nullptr;
    // Keys and clicks go to this inner line edit, where real input arrives, while SetText() and
    // the checks go through the date edit around it.
    QLineEdit* editor() const { return form->date->Editor(); }
    // The texts add up over a whole test, so a second refusal makes two entries; nothing here
    // clears them in between.
    QStringList shown() const { return env->presenter->texts(); }

    // A date edit made under other regional settings, in the same form.
    comp::TDateEditPlus* editUnder(const QString& locale)
    {
        // The settings change before the edit is built, so that it is made under them. The form's
        // own date edit already exists by then, which is why these rows need another one.
        vcl::InitRegionalSettings(locale);
        auto* edit = new comp::TDateEditPlus(form, QStringLiteral("dtpOutra"));
        vcl::SetBounds(edit, 150, 40, 109, 21);
        // A child added to a parent that is already visible stays hidden until it is shown, and a
        // hidden edit could not take the focus.
        edit->show();
        return edit;
    }

    void focusDate()
    {
        form->date->SetFocus();
        // Pending events are handled first, so that the focus has settled before it is compared.
        QApplication::processEvents();
        QCOMPARE(focusedName(form), QStringLiteral("dtpData"));
    }

    // Runs the calendar from the button: the script gets the real dialog.
    void openCalendar(const std::function<int(comp::TCalendarDialog&)>& script)
    {
        // The script is captured by reference and must live until the click below returns, since
        // the dialog runs inside that click. What the script returns becomes the dialog's result.
        env->presenter->dialogScript = [&](QDialog& dialog) {
            auto* calendar = dynamic_cast<comp::TCalendarDialog*>(&dialog);
            // Any other kind of dialog is turned down, so that a test meeting one fails on its
            // later comparisons and does not wait for input.
            return calendar ? script(*calendar) : int(QDialog::Rejected);
        };
        QTest::mouseClick(form->date->Button(), Qt::LeftButton);
    }

private slots:
    void init()
    {
        env = std::make_unique<testenv::Env>(false);
        env->app->CreateForm(form);
        QVERIFY(form);
        testenv::activate(form);
        // The focus starts outside the date edit, so a test can tell whether an action moved it
        // there or left it alone.
        form->before->setFocus();
        QApplication::processEvents();
        QCOMPARE(focusedName(form), QStringLiteral("edtAntes"));
    }
    void cleanup()
    {
        // The environment goes first, so the form no longer exists when the settings change back
        // for the next row.
        env.reset();
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
    }

    void entryLayoutFitsEveryDateOfTheFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("example"); // 2026-12-18 as the edit shows it
        // In a Qt input mask 0 is an optional digit, a backslash makes the next character literal,
        // and the part after the semicolon is the sign shown for a blank.
        QTest::newRow("pt_BR") << "dd/MM/yyyy"
                               << "dd/MM/yyyy"
                               << "00\\/00\\/0000;_"
                               << "18/12/2026";
        // Single-letter day and month fields are widened to two digits, because a mask has a fixed
        // number of places: 5 February takes as many as 18 December.
        QTest::newRow("en_US") << "M/d/yyyy"
                               << "MM/dd/yyyy"
                               << "00\\/00\\/0000;_"
                               << "12/18/2026";
        // A month name has no fixed width and cannot be typed as digits, so it is entered as a
        // two-digit number.
        QTest::newRow("month name") << "d MMM yyyy"
                                    << "dd MM yyyy"
                                    << "00\\ 00\\ 0000;_"
                                    << "18 12 2026";
        // The weekday is dropped, since the date decides it, while the quoted words stay. Their
        // letters are escaped one by one in the mask: a bare d is itself a mask character and
        // would open a place for a digit.
        QTest::newRow("weekday and quoted words") << "dddd, d 'de' MMMM 'de' yyyy"
                                                  << "dd 'de 'MM 'de 'yyyy"
                                                  << "00\\ \\d\\e\\ 00\\ \\d\\e\\ 0000;_"
                                                  << "18 de 12 de 2026";
        // A separator after the last field is kept as well, so the text ends with the dot although
        // no digit follows it.
        QTest::newRow("trailing dot") << "yyyy. MM. dd."
                                      << "yyyy. MM. dd."
                                      << "0000\\.\\ 00\\.\\ 00\\.;_"
                                      << "2026. 12. 18.";
        // A format with neither day, month nor year falls back to dd/MM/yyyy.
        QTest::newRow("no date in it") << "HH:mm"
                                       << "dd/MM/yyyy"
                                       << "00\\/00\\/0000;_"
                                       << "18/12/2026";
    }
    void entryLayoutFitsEveryDateOfTheFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, example);
        const comp::TDateEntryLayout layout = comp::TDateEntryLayout::ForFormat(format);
        // QTEST compares with the column of that name in the current row, so these two columns
        // need no QFETCH.
        QTEST(layout.format, "entry");
        QTEST(layout.mask, "mask");
        // The C locale keeps the regional settings of the machine out of the comparison. The text
        // is written and then read back, so the layout must lose nothing either way.
        QCOMPARE(QLocale::c().toString(QDate(2026, 12, 18), layout.format), example);
        QCOMPARE(QLocale::c().toDate(example, layout.format), QDate(2026, 12, 18));
        // The narrowest date has the width of the widest, and the mask takes both whole.
        QLineEdit probe;
        probe.setInputMask(layout.mask);
        for (const QDate d : {QDate(2026, 1, 5), QDate(2026, 12, 31)}) {
            const QString text = QLocale::c().toString(d, layout.format);
            QCOMPARE(text.size(), layout.text.size());
            probe.setText(text);
            // displayText() includes the mask's separators and blanks, so a digit that was refused
            // or shifted would show here.
            QCOMPARE(probe.displayText(), text);
        }
    }

    void typingPlacesTheSeparators_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("digits only") << "pt_BR"
                                     << "18122026"
                                     << "18/12/2026" << QDate(2026, 12, 18);
        // A separator typed where the mask already has one is absorbed, so both ways of typing
        // give the same text.
        QTest::newRow("separators typed too") << "pt_BR"
                                              << "18/12/2026"
                                              << "18/12/2026" << QDate(2026, 12, 18);
        // A separator after a single digit closes the field and pads it: "5/" becomes "05/", and
        // then "2/" becomes "02/".
        QTest::newRow("one-digit day and month") << "pt_BR"
                                                 << "5/2/2026"
                                                 << "05/02/2026" << QDate(2026, 2, 5);
        // Unfilled places come back as underscores in Text(), and such a text yields an invalid
        // date.
        QTest::newRow("partial") << "pt_BR"
                                 << "1812"
                                 << "18/12/____" << QDate();
        // The year is not completed to 2026: two of its four places are still blank, so there is
        // no date.
        QTest::newRow("two-digit year is no date") << "pt_BR"
                                                   << "181226"
                                                   << "18/12/26__" << QDate();
        // A refused letter takes no place, so the digits after it still fall where they belong.
        QTest::newRow("letters refused") << "pt_BR"
                                         << "18a12b2026"
                                         << "18/12/2026" << QDate(2026, 12, 18);
        QTest::newRow("en_US") << "en_US"
                               << "12182026"
                               << "12/18/2026" << QDate(2026, 12, 18);
        // The same keys as in the pt_BR row, but the month comes first: 2 May here, 5 February
        // there.
        QTest::newRow("en_US one-digit parts") << "en_US"
                                               << "5/2/2026"
                                               << "05/02/2026" << QDate(2026, 5, 2);
        QTest::newRow("de_DE") << "de_DE"
                               << "18122026"
                               << "18.12.2026" << QDate(2026, 12, 18);
        QTest::newRow("fi_FI one-digit parts") << "fi_FI"
                                               << "5.2.2026"
                                               << "05.02.2026" << QDate(2026, 2, 5);
        QTest::newRow("ja_JP year first") << "ja_JP"
                                          << "20261218"
                                          << "2026/12/18" << QDate(2026, 12, 18);
        // The suffix belongs to the layout: it appears in the text although just the eight digits
        // were typed.
        QTest::newRow("bg_BG quoted suffix") << "bg_BG"
                                             << "18122026"
                                             << "18.12.2026 г." << QDate(2026, 12, 18);
        // This format has a right-to-left mark (U+200F) before each slash. The marks stay in the
        // text as literals, and the digits remain ASCII.
        QTest::newRow("ar_EG ASCII digits")
            << "ar_EG"
            << "18122026" << QString::fromUtf8("18\u200F/12\u200F/2026") << QDate(2026, 12, 18);
    }
    void typingPlacesTheSeparators()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        comp::TDateEditPlus* edit = locale == QLatin1String("pt_BR") ? form->date : editUnder(locale);
        // The click is 30 pixels from the right edge, far from the first place, so typing comes
        // out right only if the edit moves the cursor to the start.
        QTest::mouseClick(edit->Editor(), Qt::LeftButton, {}, QPoint(edit->Editor()->width() - 30, 10));
        QTest::keyClicks(edit->Editor(), typed);
        QCOMPARE(edit->Text(), text);
        QCOMPARE(edit->GetDate().date(), date);
        // Checks the whole date and time value, as the line above looks at the date part alone.
        QCOMPARE(edit->GetDate().isValid(), date.isValid());
    }

    void cursorLandsWhereTypingGoesOn()
    {
        focusDate();
        // A click anywhere in an empty edit starts at the beginning.
        QTest::mouseClick(editor(), Qt::LeftButton, {}, QPoint(editor()->width() - 30, 10));
        QCOMPARE(editor()->cursorPosition(), 0);
        QTest::keyClicks(editor(), QStringLiteral("18122026"));
        // Eight digits and two separators put the cursor at 10.
        QCOMPARE(editor()->cursorPosition(), 10);
        // Backspace removes digits and steps over the separators.
        pressKeys(editor(), QStringLiteral("Backspace Backspace Backspace Backspace Backspace"));
        // Four of the five Backspaces remove the year. The fifth steps over the slash and removes
        // the 2 of the month, which leaves the cursor at 4, just after "18/1".
        QCOMPARE(form->date->Text(), QStringLiteral("18/1_/____"));
        QCOMPARE(editor()->cursorPosition(), 4);
        // A click past the typed digits goes back to the first blank.
        QTest::mouseClick(editor(), Qt::LeftButton, {}, QPoint(editor()->width() - 30, 10));
        QCOMPARE(editor()->cursorPosition(), 4);
        pressKeys(editor(), QStringLiteral("Home"));
        QCOMPARE(editor()->cursorPosition(), 0);
        QTest::keyClicks(editor(), QStringLiteral("2"));
        // Typing overwrites the place under the cursor: the 1 becomes 2 and the digits behind it
        // do not shift.
        QCOMPARE(form->date->Text(), QStringLiteral("28/1_/____"));
        // End: just after the last digit, where the next one goes.
        pressKeys(editor(), QStringLiteral("End"));
        QCOMPARE(editor()->cursorPosition(), 4);
        QTest::keyClicks(editor(), QStringLiteral("12026"));
        // The first 1 completes the month to 11, and the other four digits jump the slash into the
        // year.
        QCOMPARE(form->date->Text(), QStringLiteral("28/11/2026"));
        pressKeys(editor(), QStringLiteral("Home End"));
        QCOMPARE(editor()->cursorPosition(), 10);
        // Emptied again, the edit is blank.
        editor()->selectAll();
        pressKeys(editor(), QStringLiteral("Backspace"));
        // With no digit left, Text() is the empty string and not a row of underscores, which
        // callers rely on to recognise a blank date.
        QCOMPARE(form->date->Text(), QString());
        pressKeys(editor(), QStringLiteral("End"));
        QCOMPARE(editor()->cursorPosition(), 0);
    }

    void checkValidDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // A blank edit passes: the check refuses wrong dates, not missing ones.
        QTest::newRow("blank") << "" << true;
        QTest::newRow("date") << "18/12/2026" << true;
        QTest::newRow("leap day") << "29/02/2024" << true;
        // 2000 is a leap year because it divides by 400. 1900, tested below, divides by 100 but
        // not by 400 and is none.
        QTest::newRow("leap day of 2000") << "29/02/2000" << true;
        QTest::newRow("last day") << "31/12/9999" << true;
        QTest::newRow("31 February") << "31/02/2026" << false;
        // Complete as far as the mask goes, so the refusal must come from the calendar and not
        // from a missing digit.
        QTest::newRow("zeros") << "00/00/0000" << false;
        QTest::newRow("29 February, no leap year") << "29/02/2027" << false;
        QTest::newRow("29 February 1900") << "29/02/1900" << false;
        QTest::newRow("month 13") << "15/13/2026" << false;
        QTest::newRow("day 32") << "32/01/2026" << false;
        QTest::newRow("partial month") << "12/0" << false;
        QTest::newRow("day only") << "1" << false;
        QTest::newRow("two-digit year") << "18/12/26" << false;
    }
    void checkValidDate()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        form->date->SetText(text);
        // Just the blank row may count as empty; a partial text must not pass for one.
        QCOMPARE(comp::EmptyString(form->date->Text()), text.isEmpty());
        if (valid) {
            form->date->CheckValidDate();
            QVERIFY(shown().isEmpty());
            // A passing check leaves the focus where it was, even though it is called from outside
            // the edit.
            QCOMPARE(focusedName(form), QStringLiteral("edtAntes"));
            return;
        }
        // The exception ends the caller's action after the message has been shown.
        QVERIFY_THROWS_EXCEPTION(vcl::EAbort, form->date->CheckValidDate());
        QCOMPARE(shown(), QStringList{QStringLiteral("Data inválida.")});
        QCOMPARE(env->presenter->messages.first().kind, vcl::MessageKind::Error);
        // The presenter noted the focus at the moment of the message, so this proves that the edit
        // had it by then and not just afterwards.
        QCOMPARE(env->presenter->messages.first().focus, QStringLiteral("dtpData"));
        QCOMPARE(focusedName(form), QStringLiteral("dtpData"));
    }

    void partialTextIsNeverBlank()
    {
        form->date->SetText(QStringLiteral("12/0"));
        QCOMPARE(form->date->Text(), QStringLiteral("12/0_/____"));
        // An invalid date alone does not tell blank from unfinished; the two differ in Text().
        QVERIFY(!form->date->GetDate().isValid());
        form->date->SetText(QString());
        QCOMPARE(form->date->Text(), QString());
        QVERIFY(!form->date->GetDate().isValid());
    }

    void leavingTheEditRunsTheCheckOnce()
    {
        // Entered by a click, as the user does.
        QTest::mouseClick(editor(), Qt::LeftButton);
        QCOMPARE(focusedName(form), QStringLiteral("dtpData"));
        // The four digits give "31/02/____", which is no date.
        QTest::keyClicks(editor(), QStringLiteral("3102"));
        QTest::keyClick(editor(), Qt::Key_Tab);
        QApplication::processEvents();
        // Exactly one message: moving the focus back into the edit must not set off the check
        // again.
        QCOMPARE(shown(), QStringList{QStringLiteral("Data inválida.")});
        QCOMPARE(focusedName(form), QStringLiteral("dtpData"));
        // By the mouse as well; then a real date lets the focus go.
        QTest::mouseClick(form->after, Qt::LeftButton);
        QApplication::processEvents();
        // Two in all, one for Tab and one for the click on the next edit.
        QCOMPARE(shown().size(), 2);
        QCOMPARE(focusedName(form), QStringLiteral("dtpData"));
        editor()->selectAll();
        QTest::keyClicks(editor(), QStringLiteral("28022026"));
        QTest::keyClick(editor(), Qt::Key_Tab);
        QApplication::processEvents();
        QCOMPARE(focusedName(form), QStringLiteral("edtDepois"));
        QCOMPARE(shown().size(), 2);
    }

    void setDateAndGetDate_data()
    {
        QTest::addColumn<bool>("saveTime");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("read");
        const QDateTime morning(QDate(2025, 1, 5), QTime(10, 30, 15));
        // Without SaveTime the time of day is cut off and the date reads back at midnight.
        QTest::newRow("date only") << false << morning << "05/01/2025" << QDateTime(QDate(2025, 1, 5), QTime(0, 0));
        QTest::newRow("time kept") << true << morning << "05/01/2025" << morning;
        // An invalid value is the way to empty the edit through SetDate().
        QTest::newRow("invalid empties") << false << QDateTime() << "" << QDateTime();
        QTest::newRow("invalid empties, time kept") << true << QDateTime() << "" << QDateTime();
    }
    void setDateAndGetDate()
    {
        QFETCH(bool, saveTime);
        QFETCH(QDateTime, value);
        QFETCH(QDateTime, read);
        // A date that is in none of the rows, so that the empty results show that SetDate() really
        // replaced the text.
        form->date->SetText(QStringLiteral("01/01/2001"));
        // Set before SetDate(), which is the call that brings the time of day to be kept.
        form->date->SaveTime = saveTime;
        form->date->SetDate(value);
        QTEST(form->date->Text(), "text");
        QCOMPARE(form->date->GetDate(), read);
        if (!value.isValid())
            return;
        // A date typed over it keeps the time of day that SaveTime keeps.
        editor()->selectAll();
        QTest::keyClicks(editor(), QStringLiteral("06012025"));
        // With SaveTime the new day joins the old time, 06/01/2025 10:30:15; without it the time
        // is 00:00.
        QCOMPARE(form->date->GetDate(), QDateTime(QDate(2025, 1, 6), saveTime ? value.time() : QTime(0, 0)));
    }

    void setTextShowsDatesInTheEditsForm_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("date");
        QTest::newRow("the locale's short date") << "en_US"
                                                 << "5/2/2026"
                                                 << "05/02/2026" << QDate(2026, 5, 2);
        QTest::newRow("one-digit day and month") << "pt_BR"
                                                 << "5/2/2026"
                                                 << "05/02/2026" << QDate(2026, 2, 5);
        QTest::newRow("fixed width") << "pt_BR"
                                     << "05/02/2026"
                                     << "05/02/2026" << QDate(2026, 2, 5);
        // A complete but impossible date is neither corrected nor cleared, so the user can see and
        // mend it.
        QTest::newRow("no date: kept") << "pt_BR"
                                       << "31/02/2026"
                                       << "31/02/2026" << QDate();
        // "30/06/2" fills the first place of the year and leaves three blanks.
        QTest::newRow("partial: through the mask") << "pt_BR"
                                                   << "30/06/2"
                                                   << "30/06/2___" << QDate();
    }
    void setTextShowsDatesInTheEditsForm()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        comp::TDateEditPlus* edit = locale == QLatin1String("pt_BR") ? form->date : editUnder(locale);
        edit->SetText(text);
        // The argument and the text shown differ in rows such as "5/2/2026", which comes out as
        // "05/02/2026".
        QTEST(edit->Text(), "shown");
        QCOMPARE(edit->GetDate().date(), date);
    }

    void validDateIsDrawnInItsColour_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "18122026" << true;
        QTest::newRow("impossible") << "31022026" << false;
        QTest::newRow("partial") << "1812" << false;
        QTest::newRow("empty") << "" << false;
    }
    void validDateIsDrawnInItsColour()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        vcl::TFont font;
        // The font's own colour is what the edit must return to whenever its text is no valid
        // date.
        font.Color = vcl::clBlack;
        form->date->ValidDateColor = 0x0000FF; // red, as the designs write colours (BGR)
        form->date->SetFont(font);
        focusDate();
        QTest::keyClicks(editor(), typed);
        const QColor expected = valid ? QColor(255, 0, 0) : QColor(0, 0, 0);
        QCOMPARE(editor()->palette().color(QPalette::Active, QPalette::Text), expected);
        // The inactive group is checked too, so the colour does not change when the window loses
        // activation.
        QCOMPARE(editor()->palette().color(QPalette::Inactive, QPalette::Text), expected);
        // And back when the text stops being a date.
        if (valid) {
            // Removing the last digit leaves "18/12/202_", which is no date any more.
            pressKeys(editor(), QStringLiteral("Backspace"));
            QCOMPARE(editor()->palette().color(QPalette::Active, QPalette::Text), QColor(0, 0, 0));
        }
    }

    void calendarKeysMoveAndPick_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("Enter as it opens") << "Return"
                                           << "18/12/2026";
        QTest::newRow("next day") << "Right Return"
                                  << "19/12/2026";
        // Each Down is a week: 18 December plus 14 days is 1 January, so the grid has to cross
        // into the next year.
        QTest::newRow("two weeks on, next year") << "Down Down Enter"
                                                 << "01/01/2027";
        // Left gives the 17th, and Up takes seven days off it.
        QTest::newRow("back a day and a week") << "Left Up Return"
                                               << "10/12/2026";
        QTest::newRow("next month") << "PageDown Return"
                                    << "18/01/2027";
        // PageUp goes to 18 November and Home to the first day of that month.
        QTest::newRow("first of the month before") << "PageUp Home Return"
                                                   << "01/11/2026";
        QTest::newRow("last of the month") << "End Return"
                                           << "31/12/2026";
        QTest::newRow("next year") << "Ctrl+PageDown Return"
                                   << "18/12/2027";
        // An empty text in this column means that nothing is picked and the edit keeps its date.
        QTest::newRow("Escape leaves the edit alone") << "Right Right Escape"
                                                      << "";
    }
    void calendarKeysMoveAndPick()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        const bool picks = !text.isEmpty();
        form->date->SetText(QStringLiteral("18/12/2026"));
        focusDate();
        // QLineEdit emits textEdited for the user's changes but not for setText(), so a pick has
        // to announce itself for listeners to notice it.
        QSignalSpy edited(editor(), &QLineEdit::textEdited);
        QDate opened;
        openCalendar([&](comp::TCalendarDialog& dialog) {
            opened = dialog.Grid()->Current();
            pressKeys(dialog.Grid(), keys);
            // The keys have already closed the dialog with its result, which is passed on as if a
            // user had done it.
            return dialog.result();
        });
        QCOMPARE(env->presenter->dialogs, QStringList{QStringLiteral("dlgCalendario")});
        QCOMPARE(opened, QDate(2026, 12, 18));
        QCOMPARE(form->date->Text(), picks ? text : QStringLiteral("18/12/2026"));
        // A pick is an edit by the user, as typing is; Escape changes nothing.
        QCOMPARE(edited.size(), picks ? 1 : 0);
        // setText() clears the modified flag, so a pick must set it as typing does.
        QCOMPARE(editor()->isModified(), picks);
        QCOMPARE(focusedName(form), QStringLiteral("dtpData"));
        QVERIFY(shown().isEmpty());
    }

    void calendarPicksTheDayClicked_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::newRow("in the month") << QDate(2026, 12, 25);
        // December 2026 begins on a Tuesday and the weeks on Sunday, so the first row starts with
        // 29 November.
        QTest::newRow("of the month before, on the first row") << QDate(2026, 11, 29);
        // Six rows of seven days from 29 November end on 9 January, the very last cell.
        QTest::newRow("of the month after, on the last row") << QDate(2027, 1, 9);
    }
    void calendarPicksTheDayClicked()
    {
        QFETCH(QDate, day);
        form->date->SetText(QStringLiteral("18/12/2026"));
        focusDate();
        openCalendar([&](comp::TCalendarDialog& dialog) {
            const QRect cell = dialog.Grid()->DayRect(day);
            // An empty rectangle means that the day is not on the grid. The dialog is then
            // rejected and the text comparison below fails.
            if (cell.isEmpty())
                return int(QDialog::Rejected);
            QTest::mouseClick(dialog.Grid(), Qt::LeftButton, {}, cell.center());
            return dialog.result();
        });
        QCOMPARE(form->date->Text(), QLocale::c().toString(day, QStringLiteral("dd/MM/yyyy")));
        // The date written is checked on leaving like a typed one, and passes.
        QTest::keyClick(editor(), Qt::Key_Tab);
        QApplication::processEvents();
        QCOMPARE(focusedName(form), QStringLiteral("edtDepois"));
        QVERIFY(shown().isEmpty());
    }

    void calendarMonthButtonsChangeTheMonth()
    {
        form->date->SetText(QStringLiteral("31/01/2026"));
        QStringList months;
        openCalendar([&](comp::TCalendarDialog& dialog) {
            auto* next = dialog.findChild<QToolButton*>(QStringLiteral("btnMesSeguinte"));
            auto* previous = dialog.findChild<QToolButton*>(QStringLiteral("btnMesAnterior"));
            // Without both buttons nothing is recorded, and the comparison of the months fails in
            // place of a crash.
            if (!next || !previous)
                return int(QDialog::Rejected);
            months.append(dialog.MonthLabel()->text());
            QTest::mouseClick(next, Qt::LeftButton);
            months.append(dialog.MonthLabel()->text());
            QTest::mouseClick(previous, Qt::LeftButton);
            // The second click back goes from January to December, so the year has to change with
            // the month.
            QTest::mouseClick(previous, Qt::LeftButton);
            months.append(dialog.MonthLabel()->text());
            pressKeys(dialog.Grid(), QStringLiteral("Return"));
            return dialog.result();
        });
        QCOMPARE(months, (QStringList{QStringLiteral("Janeiro 2026"), QStringLiteral("Fevereiro 2026"),
                                      QStringLiteral("Dezembro 2025")}));
        // The day that February cut from 31 to 28 stays 28 in the longer months that follow.
        QCOMPARE(form->date->Text(), QStringLiteral("28/12/2025")); // 31/01 -> 28/02 -> 28/01 -> 28/12
    }

    void calendarOpensOnTheDateShownOrToday_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("opens");
        QTest::newRow("date") << "29/02/2024" << QDate(2024, 2, 29);
        QTest::newRow("blank") << "" << QDate::currentDate();
        // Partial and impossible texts open on today just as a blank edit does, since neither
        // gives a date to start from.
        QTest::newRow("partial") << "12/0" << QDate::currentDate();
        QTest::newRow("impossible") << "31/02/2026" << QDate::currentDate();
    }
    void calendarOpensOnTheDateShownOrToday()
    {
        QFETCH(QString, text);
        QFETCH(QDate, opens);
        form->date->SetText(text);
        // Taken after the mask has been applied: "12/0" reads back as "12/0_/____", so the row's
        // own text would not compare equal.
        const QString before = form->date->Text();
        QDate opened;
        openCalendar([&](comp::TCalendarDialog& dialog) {
            opened = dialog.Grid()->Current();
            return int(QDialog::Rejected);
        });
        QCOMPARE(opened, opens);
        QCOMPARE(form->date->Text(), before);
    }

    void calendarMarksToday()
    {
        const QDate today = QDate::currentDate();
        QImage image;
        QRect todayCell;
        QRect otherCell;
        openCalendar([&](comp::TCalendarDialog& dialog) {
            comp::TMonthGrid* grid = dialog.Grid();
            todayCell = grid->DayRect(today);
            // A week towards the middle of the month keeps the second cell inside it: the 31st is
            // compared with the 24th, the 15th with the 22nd.
            otherCell = grid->DayRect(today.day() > 15 ? today.addDays(-7) : today.addDays(7));
            // The picture is taken while the dialog exists, and its pixels are examined after it
            // has closed.
            image = grid->grab().toImage();
            return int(QDialog::Rejected);
        });
        QVERIFY(!todayCell.isEmpty() && !otherCell.isEmpty());
        // The cell is in the grid's coordinates, which match the pixels of the picture as long as
        // the device pixel ratio is 1.
        auto framed = [&](const QRect& cell) {
            // The left edge of the frame, a little inside the cell.
            for (int x = cell.left(); x <= cell.left() + 4; ++x)
                if (image.pixelColor(x, cell.center().y()) == comp::TMonthGrid::TodayColor())
                    return true;
            return false;
        };
        QVERIFY(framed(todayCell));
        // The second cell shows that the colour marks today and is not the border of ordinary
        // days.
        QVERIFY(!framed(otherCell));
    }

    void calendarHeaderShowsNomeSemana_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("header");
        // Each full name is cut to its first three letters, "Domingo" to "Dom", when the names do
        // not fit their columns.
        QTest::newRow("too wide: three letters")
            << kNomeSemana << QStringList{"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"};
        QTest::newRow("short: whole") << QStringList{"D", "S", "T", "Q", "Q", "S", "S"}
                                      << QStringList{"D", "S", "T", "Q", "Q", "S", "S"};
    }
    void calendarHeaderShowsNomeSemana()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, header);
        form->date->NomeSemana = names;
        QStringList texts;
        QStringList tips;
        openCalendar([&](comp::TCalendarDialog& dialog) {
            for (int i = 0; i < 7; ++i) {
                auto* label = dialog.findChild<QLabel*>(QStringLiteral("lblSemana%1").arg(i));
                // A label that is not found adds an empty text, so the lists keep seven entries
                // and the comparison shows which one is missing.
                texts.append(label ? label->text() : QString());
                tips.append(label ? label->toolTip() : QString());
            }
            return int(QDialog::Rejected);
        });
        QCOMPARE(texts, header);
        // The tips hold the names as given, so a shortened heading can still be read in full.
        QCOMPARE(tips, names);
    }

    void calendarKeysInTheEdit_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Alt+Down") << "Alt+Down" << true;
        QTest::newRow("F4") << "F4" << true;
        // Down without Alt must leave both the calendar and the date alone.
        QTest::newRow("Down alone") << "Down" << false;
    }
    void calendarKeysInTheEdit()
    {
        QFETCH(QString, keys);
        QFETCH(bool, opens);
        focusDate();
        // Set directly and not through openCalendar(), because here a key in the edit has to open
        // the dialog and not a click on the button.
        env->presenter->dialogScript = [](QDialog& dialog) {
            auto* calendar = dynamic_cast<comp::TCalendarDialog*>(&dialog);
            if (!calendar)
                return int(QDialog::Rejected);
            pressKeys(calendar->Grid(), QStringLiteral("Right Return"));
            return dialog.result();
        };
        form->date->SetText(QStringLiteral("18/12/2026"));
        pressKeys(editor(), keys);
        QCOMPARE(env->presenter->dialogs.size(), opens ? 1 : 0);
        // The script moves one day on from the 18th, so the 19th shows that the pick reached the
        // edit.
        QCOMPARE(form->date->Text(), opens ? QStringLiteral("19/12/2026") : QStringLiteral("18/12/2026"));
    }

    void calendarButtonTakesNoFocus()
    {
        QCOMPARE(form->date->Button()->focusPolicy(), Qt::NoFocus);
        // From inside the edit with a partial date: no exit check, the focus stays.
        focusDate();
        // "12" alone would be refused on leaving the edit, so a focus that moved to the button or
        // ran the exit check would leave a message behind.
        QTest::keyClicks(editor(), QStringLiteral("12"));
        openCalendar([](comp::TCalendarDialog&) { return int(QDialog::Rejected); });
        QCOMPARE(env->presenter->dialogs.size(), 1);
        QCOMPARE(focusedName(form), QStringLiteral("dtpData"));
        QVERIFY(shown().isEmpty());
        QCOMPARE(form->date->Text(), QStringLiteral("12/__/____"));
    }

    void calendarFromAnotherFieldEntersTheEditFirst()
    {
        // The field being left runs its exit check; when it refuses, no calendar opens.
        form->before->OnExit = [this](vcl::TObject*) {
            // Stands for a required field: while it is empty it takes the focus back and reports
            // an error.
            if (form->before->Text().isEmpty()) {
                form->before->SetFocus();
                comp::MensErro(QStringLiteral("Informe o campo."), true);
            }
        };
        // This script would accept the dialog if it ran; the empty list of dialogs below shows
        // that it did not.
        openCalendar([](comp::TCalendarDialog&) { return int(QDialog::Accepted); });
        QVERIFY(env->presenter->dialogs.isEmpty());
        QCOMPARE(shown(), QStringList{QStringLiteral("Informe o campo.")});
        QCOMPARE(focusedName(form), QStringLiteral("edtAntes"));
        QCOMPARE(form->date->Text(), QString());
        // Accepted, the focus is in the edit when the calendar opens and after the pick.
        form->before->SetText(QStringLiteral("x"));
        openCalendar([](comp::TCalendarDialog& dialog) {
            pressKeys(dialog.Grid(), QStringLiteral("Return"));
            return dialog.result();
        });
        // One entry over both clicks: the refused one added none.
        QCOMPARE(env->presenter->dialogs, QStringList{QStringLiteral("dlgCalendario")});
        QCOMPARE(focusedName(form), QStringLiteral("dtpData"));
        // The date edit was blank, so the calendar opened on today and Return took that day.
        QCOMPARE(form->date->GetDate().date(), QDate::currentDate());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(tst_DateEdit)
#include "tst_dateedit.moc"
