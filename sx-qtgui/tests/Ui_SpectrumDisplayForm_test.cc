/*
 * Checks the widget tree that setupUi builds on a form, and the wiring from its controls to the
 * form's slots. The expected tree is a table of named widgets and layouts; the main test finds
 * each row's object by name, compares its class, sizes and contents, and uses place_of to work out
 * where it sits. The other tests cover what the table has no column for, such as tab order, frame
 * styles and repeated translation. RecordingForm's slots append to one list, which the last test
 * compares in order with the calls it expects from simulated clicks and keys.
 */
#include "Ui_SpectrumDisplayForm.h"
#include "qt_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A form widget that records which of its slots the controls call.
class RecordingForm : public QWidget {
    Q_OBJECT

  public:
    // One entry per slot call, in call order: the slot's label, then a space and the argument if
    // it has one, as in "TabChanged 1". The two wheel slots use shortened labels, waterfallMaximum
    // and waterfallMinimum.
    std::vector<std::string> calls;

  public slots:
    void MaxHoldCheckBox_toggled(bool b) { note("MaxHoldCheckBox_toggled", b); }
    void MaxHoldResetBtn_clicked() { note("MaxHoldResetBtn_clicked"); }
    void MinHoldCheckBox_toggled(bool b) { note("MinHoldCheckBox_toggled", b); }
    void MinHoldResetBtn_clicked() { note("MinHoldResetBtn_clicked"); }
    void WindowTypeChanged(int i) { note("WindowTypeChanged", i); }
    void UseRFFrequenciesCB(bool b) { note("UseRFFrequenciesCB", b); }
    void waterfallMaximumIntensityChangedCB(double v) { note("waterfallMaximum", v); }
    void waterfallMinimumIntensityChangedCB(double v) { note("waterfallMinimum", v); }
    void FFTComboBoxSelectedCB(QString s)
    {
        calls.push_back("FFTComboBoxSelectedCB " + s.toStdString());
    }
    void WaterfallAutoScaleBtnCB() { note("WaterfallAutoScaleBtnCB"); }
    void WaterfallIntensityColorTypeChanged(int i)
    {
        note("WaterfallIntensityColorTypeChanged", i);
    }
    void TabChanged(int i) { note("TabChanged", i); }
    void AvgLineEdit_valueChanged(int i) { note("AvgLineEdit_valueChanged", i); }

  private:
    void note(const char* slot) { calls.push_back(slot); }
    // A bool is promoted to int by QString::number, so a checked box is recorded as 1; a double is
    // printed in its short form, so -20.0 becomes -20.
    template <typename T> void note(const char* slot, T v)
    {
        calls.push_back(std::string(slot) + " " + QString::number(v).toStdString());
    }
};

// Where a widget or layout sits: its container's object name, grid cell and
// span (a box layout's position as the row; a page's tab as the row).
struct place {
    std::string container;
    // The defaults mark a place that was not found: no container and a cell of -1, -1. No position
    // that place_of finds compares equal to them.
    int row = -1, column = -1, rowspan = 0, colspan = 0;
    bool operator==(const place& o) const
    {
        return container == o.container && row == o.row && column == o.column &&
               rowspan == o.rowspan && colspan == o.colspan;
    }
};

std::ostream& operator<<(std::ostream& os, const place& p)
{
    return os << p.container << " (" << p.row << ", " << p.column << "; " << p.rowspan << " x "
              << p.colspan << ")";
}

// Finds target by walking the form's tab widgets and then its layouts, and returns the first
// match. Passing a spacer switches the layout search to that item, since a spacer is no QObject
// and cannot be looked up by name or passed as target.
place place_of(QWidget* form, const QObject* target, const QLayoutItem* spacer = nullptr)
{
    // Pages are looked up before layouts because a tab widget keeps its pages in an inner stacked
    // layout; the layout search would find them there and report that layout as the container.
    for (QTabWidget* tab : form->findChildren<QTabWidget*>())
        for (int i = 0; i < tab->count(); i++)
            if (tab->widget(i) == target)
                return {tab->objectName().toStdString(), i, 0, 1, 1};
    for (QLayout* l : form->findChildren<QLayout*>()) {
        for (int i = 0; i < l->count(); i++) {
            QLayoutItem* item = l->itemAt(i);
            // With a spacer given, target is null and must not be compared: an item that holds a
            // layout has a null widget() and one that holds a widget has a null layout(), so the
            // first such item would match.
            const bool found =
                spacer ? item == spacer : item->widget() == target || item->layout() == target;
            if (!found)
                continue;
            place p{l->objectName().toStdString(), i, 0, 1, 1};
            // In a box layout the item's index serves as the row, with a 1 x 1 span. A grid
            // replaces all four numbers by the real cell and span, which the index alone does not
            // tell.
            if (auto* g = qobject_cast<QGridLayout*>(l))
                g->getItemPosition(i, &p.row, &p.column, &p.rowspan, &p.colspan);
            return p;
        }
    }
    return {};
}

// Qt's default limit for a widget's width and height, so a maximum of big means that no cap is
// set.
constexpr int big = 16777215;
// any means the size policy is not compared; the other two stand for the same policy in both
// directions.
enum policy { any, fixed, preferred };

struct widget_case {
    const char* name;
    const char* kind;
    // An empty container skips the place check, as for gridLayout, which is the form's own layout
    // and so an item of no other.
    place where;
    QSize min, max;
    policy size_policy;
    const char* text; // label or button text (nullptr: none to check)
    // The combo box's items in order. They are compared for combo boxes only, so a row of another
    // kind leaves them empty.
    std::vector<const char*> entries;
};

// Rows are found by name, so their order does not matter. Places read container, row, column, row
// span, column span: SpectrumTypeTab at {"gridLayout", 0, 0, 1, 4} fills the top row across four
// columns, and FrequencyPage at {"SpectrumTypeTab", 0, 0, 1, 1} is the first tab.
const std::vector<widget_case> widget_table = {
    {"gridLayout", "QGridLayout", {}, {}, {}, any, nullptr, {}},
    {"SpectrumTypeTab",
     "QTabWidget",
     {"gridLayout", 0, 0, 1, 4},
     {0, 0},
     {big, big},
     any,
     nullptr,
     {}},
    {"UseRFFrequenciesCheckBox",
     "QCheckBox",
     {"gridLayout", 1, 0, 1, 1},
     {0, 0},
     {big, big},
     any,
     "Display RF Frequencies",
     {}},
    {"FFTSizeLabel",
     "QLabel",
     {"gridLayout", 1, 2, 1, 1},
     {0, 0},
     {big, big},
     any,
     "FFT Size:",
     {}},
    {"FFTSizeComboBox",
     "QComboBox",
     {"gridLayout", 1, 3, 1, 1},
     {0, 0},
     {120, big},
     fixed,
     nullptr,
     {"1024", "2048", "4096", "8192", "16384", "32768"}},
    {"horizontalLayout", "QHBoxLayout", {"gridLayout", 3, 0, 1, 1}, {}, {}, any, nullptr, {}},
    {"WindowLbl",
     "QLabel",
     {"horizontalLayout", 0, 0, 1, 1},
     {0, 0},
     {big, big},
     fixed,
     "Window:",
     {}},
    {"WindowComboBox",
     "QComboBox",
     {"horizontalLayout", 1, 0, 1, 1},
     {120, 0},
     {120, big},
     fixed,
     nullptr,
     {"Hamming", "Hann", "Blackman", "Rectangular", "Kaiser", "Blackman-harris"}},
    {"FrequencyPage",
     "QWidget",
     {"SpectrumTypeTab", 0, 0, 1, 1},
     {0, 0},
     {big, big},
     any,
     nullptr,
     {}},
    {"verticalLayout", "QVBoxLayout", {}, {}, {}, any, nullptr, {}},
    {"verticalLayout_2", "QVBoxLayout", {"verticalLayout", 0, 0, 1, 1}, {}, {}, any, nullptr, {}},
    {"FrequencyPlotDisplayFrame",
     "QFrame",
     {"verticalLayout_2", 0, 0, 1, 1},
     {617, 400},
     {big, big},
     preferred,
     nullptr,
     {}},
    {"gridLayout_2", "QGridLayout", {"verticalLayout_2", 1, 0, 1, 1}, {}, {}, any, nullptr, {}},
    {"MaxHoldCheckBox",
     "QCheckBox",
     {"gridLayout_2", 1, 0, 1, 1},
     {0, 0},
     {big, big},
     any,
     "Max Hold",
     {}},
    {"MaxHoldResetBtn",
     "QPushButton",
     {"gridLayout_2", 1, 1, 1, 1},
     {25, 0},
     {big, big},
     fixed,
     "Reset",
     {}},
    {"AvgLabel", "QLabel", {"gridLayout_2", 1, 3, 1, 1}, {62, 0}, {big, big}, fixed, "Average", {}},
    {"MinHoldCheckBox",
     "QCheckBox",
     {"gridLayout_2", 2, 0, 1, 1},
     {0, 0},
     {big, big},
     any,
     "Min Hold",
     {}},
    {"MinHoldResetBtn",
     "QPushButton",
     {"gridLayout_2", 2, 1, 1, 1},
     {0, 0},
     {big, big},
     any,
     "Reset",
     {}},
    {"AvgLineEdit", "QSpinBox", {"gridLayout_2", 2, 3, 1, 1}, {0, 0}, {big, big}, any, nullptr, {}},
    {"WaterfallPage",
     "QWidget",
     {"SpectrumTypeTab", 1, 0, 1, 1},
     {0, 0},
     {big, big},
     any,
     nullptr,
     {}},
    {"gridLayout_3", "QGridLayout", {}, {}, {}, any, nullptr, {}},
    {"textLabel1",
     "QLabel",
     {"gridLayout_3", 0, 0, 1, 1},
     {0, 0},
     {100, big},
     any,
     "Intensity Display:",
     {}},
    {"WaterfallIntensityComboBox",
     "QComboBox",
     {"gridLayout_3", 0, 1, 1, 1},
     {0, 0},
     {100, big},
     any,
     nullptr,
     {"Color", "White Hot", "Black Hot", "Incandescent", "User Defined"}},
    {"WaterfallMaximumIntensityWheel",
     "QwtWheel",
     {"gridLayout_3", 0, 2, 1, 1},
     {200, 0},
     {big, big},
     any,
     nullptr,
     {}},
    {"WaterfallMaximumIntensityLabel",
     "QLabel",
     {"gridLayout_3", 0, 3, 1, 1},
     {0, 0},
     {100, big},
     any,
     "100 dB",
     {}},
    {"WaterfallPlotDisplayFrame",
     "QFrame",
     {"gridLayout_3", 1, 0, 1, 4},
     {617, 338},
     {big, big},
     any,
     nullptr,
     {}},
    {"WaterfallAutoScaleBtn",
     "QPushButton",
     {"gridLayout_3", 2, 0, 1, 2},
     {0, 0},
     {80, big},
     any,
     "Auto Scale",
     {}},
    {"WaterfallMinimumIntensityWheel",
     "QwtWheel",
     {"gridLayout_3", 2, 2, 1, 1},
     {200, 0},
     {big, big},
     any,
     nullptr,
     {}},
    {"WaterfallMinimumIntensityLabel",
     "QLabel",
     {"gridLayout_3", 2, 3, 1, 1},
     {0, 0},
     {100, big},
     any,
     "-100 dB",
     {}},
    {"TimeDomainPage",
     "QWidget",
     {"SpectrumTypeTab", 2, 0, 1, 1},
     {0, 0},
     {big, big},
     any,
     nullptr,
     {}},
    {"gridLayout_4", "QGridLayout", {}, {}, {}, any, nullptr, {}},
    {"TimeDomainDisplayFrame",
     "QFrame",
     {"gridLayout_4", 0, 0, 1, 1},
     {617, 404},
     {big, big},
     any,
     nullptr,
     {}},
    {"ConstellationPage",
     "QWidget",
     {"SpectrumTypeTab", 3, 0, 1, 1},
     {0, 0},
     {big, big},
     any,
     nullptr,
     {}},
    {"gridLayout_5", "QGridLayout", {}, {}, {}, any, nullptr, {}},
    {"ConstellationDisplayFrame",
     "QFrame",
     {"gridLayout_5", 0, 0, 1, 1},
     {617, 406},
     {big, big},
     any,
     nullptr,
     {}},
};

// Each test gets a new form with setupUi run on it once. The pointers in ui refer to objects that
// belong to form, so they are valid only as long as form lives.
class FormLayout : public ::testing::Test {
  protected:
    void SetUp() override { ui.setupUi(&form); }

    RecordingForm form;
    Ui::SpectrumDisplayForm ui;
};

TEST_F(FormLayout, WidgetTreeMatchesTheTable)
{
    EXPECT_EQ(form.objectName(), QString("SpectrumDisplayForm"));
    EXPECT_EQ(form.size(), QSize(712, 560));
    EXPECT_EQ(form.windowTitle(), QString("Spectrum Display"));
    EXPECT_EQ(form.layout(), ui.gridLayout);

    for (const widget_case& c : widget_table) {
        SCOPED_TRACE(c.name);
        QObject* obj = form.findChild<QObject*>(c.name);
        ASSERT_NE(obj, nullptr);
        EXPECT_STREQ(obj->metaObject()->className(), c.kind);
        if (!c.where.container.empty()) {
            EXPECT_EQ(place_of(&form, obj), c.where);
        }
        auto* w = qobject_cast<QWidget*>(obj);
        if (auto* l = qobject_cast<QLayout*>(obj)) {
            EXPECT_EQ(l->spacing(), 6);
            // Layouts of a widget have margins of 11; nested ones none of their own.
            const int m = l->parent() && l->parent()->isWidgetType() ? 11 : 0;
            EXPECT_EQ(l->contentsMargins(), QMargins(m, m, m, m));
        }
        if (!w)
            continue;
        EXPECT_EQ(w->minimumSize(), c.min);
        // A width cap on a control with text never cuts the text: the cap
        // grows to the width the text needs in the control's font.
        QSize max = c.max;
        // Applies to rows with both a text and a cap, such as Auto Scale with 80: a size hint of
        // 95 would raise the expected cap to 95, one of 70 would leave it at 80. Combo boxes have
        // no text in the table and keep their cap as listed.
        if (c.text && max.width() < big)
            max.setWidth(std::max(max.width(), w->sizeHint().width()));
        EXPECT_EQ(w->maximumSize(), max);
        if (c.size_policy == fixed) {
            EXPECT_EQ(w->sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        }
        if (c.size_policy == preferred) {
            EXPECT_EQ(w->sizePolicy(), QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
        }
        if (c.text) {
            if (auto* label = qobject_cast<QLabel*>(w)) {
                EXPECT_EQ(label->text(), QString(c.text));
            } else {
                // A row with text that is no QLabel has to name a button, because the result of
                // this cast is used directly.
                EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->text(), QString(c.text));
            }
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_FALSE(label->wordWrap());
        }
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            EXPECT_FALSE(box->isChecked());
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // Stops the test on a wrong count, which also keeps the loop from reading past the end
            // of entries.
            ASSERT_EQ(combo->count(), static_cast<int>(c.entries.size()));
            for (int i = 0; i < combo->count(); i++)
                EXPECT_EQ(combo->itemText(i), QString(c.entries[i]));
        }
    }
    place spacer = place_of(&form, nullptr, ui.spacerItem);
    EXPECT_EQ(spacer, (place{"gridLayout_2", 1, 2, 1, 1}));
    EXPECT_EQ(ui.spacerItem->sizeHint(), QSize(200, 20));
    EXPECT_EQ(ui.spacerItem->sizePolicy(),
              QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum));
}

TEST_F(FormLayout, DetailsTabsAndTabOrder)
{
    EXPECT_EQ(ui.FFTSizeLabel->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(ui.WindowLbl->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(ui.AvgLabel->alignment(), Qt::AlignCenter);
    EXPECT_EQ(ui.WindowComboBox->font().pointSize(), 9);
    EXPECT_EQ(ui.FrequencyPlotDisplayFrame->sizeIncrement(), QSize(1, 1));
    for (QFrame* f :
         {ui.FrequencyPlotDisplayFrame, ui.WaterfallPlotDisplayFrame, ui.TimeDomainDisplayFrame}) {
        EXPECT_EQ(f->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(f->frameShadow(), QFrame::Plain);
    }
    EXPECT_EQ(ui.ConstellationDisplayFrame->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(ui.ConstellationDisplayFrame->frameShadow(), QFrame::Raised);
    for (QwtWheel* w : {ui.WaterfallMaximumIntensityWheel, ui.WaterfallMinimumIntensityWheel}) {
        EXPECT_EQ(w->totalAngle(), 200.0);
        EXPECT_EQ(w->viewAngle(), 20.0);
    }
    EXPECT_TRUE(ui.WaterfallMaximumIntensityWheel->hasMouseTracking());
    EXPECT_EQ(ui.WaterfallMaximumIntensityWheel->focusPolicy(), Qt::WheelFocus);
    EXPECT_EQ(ui.WaterfallAutoScaleBtn->toolTip(),
              QString("Scales the Intensity to the current data extremes."));

    EXPECT_EQ(ui.SpectrumTypeTab->currentIndex(), 0);
    const char* titles[] = {"Frequency Display", "Waterfall Display", "Time Domain Display",
                            "Constellation Display"};
    ASSERT_EQ(ui.SpectrumTypeTab->count(), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ui.SpectrumTypeTab->tabText(i), QString(titles[i]));

    const std::vector<QWidget*> order = {ui.SpectrumTypeTab, ui.UseRFFrequenciesCheckBox,
                                         ui.FFTSizeComboBox, ui.WaterfallMaximumIntensityWheel,
                                         ui.WaterfallMinimumIntensityWheel};
    // Tab moves from each widget (past its own children and past widgets that
    // take no tab focus) to the next one of the order.
    for (size_t i = 0; i + 1 < order.size(); i++) {
        // The tab widget is the first stop and contains the pages with their controls, so without
        // the ancestor test a control on one of its pages could be taken for the next stop.
        QWidget* next = order[i]->nextInFocusChain();
        while (order[i]->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << i << " " << next->objectName().toStdString();
    }
}

TEST_F(FormLayout, ExistingObjectNameIsKept)
{
    RecordingForm named;
    named.setObjectName("mine");
    Ui::SpectrumDisplayForm other;
    // setupUi names only a form that has no name yet; the fixture's form shows the other case,
    // where it becomes SpectrumDisplayForm.
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), QString("mine"));
}

TEST_F(FormLayout, RetranslatingAgainKeepsTheEntries)
{
    // Two further calls after setup: the counts stay at 6, 5 and 6 only if translation sets the
    // texts of existing entries instead of adding new ones.
    ui.retranslateUi(&form);
    ui.retranslateUi(&form);
    EXPECT_EQ(ui.WindowComboBox->count(), 6);
    EXPECT_EQ(ui.WaterfallIntensityComboBox->count(), 5);
    EXPECT_EQ(ui.FFTSizeComboBox->count(), 6);
}

TEST_F(FormLayout, UserChoicesReachTheSlotsButChoicesFromCodeDoNot)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Drops whatever was recorded during setup and showing, so the list holds only what the steps
    // below cause.
    form.calls.clear();

    // setCurrentIndex emits currentIndexChanged but not activated, so slots wired to activated
    // stay silent. The indexes chosen here are also the starting points for the key presses
    // further down.
    ui.FFTSizeComboBox->setCurrentIndex(2);
    ui.WindowComboBox->setCurrentIndex(4);
    ui.WaterfallIntensityComboBox->setCurrentIndex(1);
    EXPECT_EQ(form.calls, std::vector<std::string>{});

    // A user picks with the keyboard: activated, and only then the slot.
    ui.FFTSizeComboBox->setFocus();
    // Down moves from index 2 to 3, which is 8192. Below, Up moves the window type from 4 to 3,
    // and Down moves the colour type from 1 to 2.
    QTest::keyClick(ui.FFTSizeComboBox, Qt::Key_Down);
    ui.WindowComboBox->setFocus();
    QTest::keyClick(ui.WindowComboBox, Qt::Key_Up);
    QTest::mouseClick(ui.MaxHoldCheckBox, Qt::LeftButton);
    QTest::mouseClick(ui.MaxHoldResetBtn, Qt::LeftButton);
    QTest::mouseClick(ui.MinHoldCheckBox, Qt::LeftButton);
    QTest::mouseClick(ui.MinHoldResetBtn, Qt::LeftButton);
    QTest::mouseClick(ui.UseRFFrequenciesCheckBox, Qt::LeftButton);
    ui.AvgLineEdit->setFocus();
    QTest::keyClick(ui.AvgLineEdit, Qt::Key_Up);
    // Unlike the combo boxes, the tab widget reports a change made from code. The waterfall page
    // has to be the current one before its controls can take focus and clicks.
    ui.SpectrumTypeTab->setCurrentIndex(1);
    ui.WaterfallIntensityComboBox->setFocus();
    QTest::keyClick(ui.WaterfallIntensityComboBox, Qt::Key_Down);
    QTest::mouseClick(ui.WaterfallAutoScaleBtn, Qt::LeftButton);
    // The range is set first because a wheel limits its value to the range, and -20 has to lie
    // within it.
    ui.WaterfallMaximumIntensityWheel->setRange(-200, 0);
    ui.WaterfallMaximumIntensityWheel->setValue(-20);

    const std::vector<std::string> want = {"FFTComboBoxSelectedCB 8192",
                                           "WindowTypeChanged 3",
                                           "MaxHoldCheckBox_toggled 1",
                                           "MaxHoldResetBtn_clicked",
                                           "MinHoldCheckBox_toggled 1",
                                           "MinHoldResetBtn_clicked",
                                           "UseRFFrequenciesCB 1",
                                           "AvgLineEdit_valueChanged 1",
                                           "TabChanged 1",
                                           "WaterfallIntensityColorTypeChanged 2",
                                           "WaterfallAutoScaleBtnCB",
                                           "waterfallMaximum -20"};
    // Whole lists are compared, so a missing, extra, doubled or misplaced call fails as well as a
    // wrong argument.
    EXPECT_EQ(form.calls, want);
}

} // namespace

#include "Ui_SpectrumDisplayForm_test.moc"
