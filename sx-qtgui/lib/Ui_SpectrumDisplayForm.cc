/*
 * Builds the spectrum window's widget tree in code: a tab widget with four plot pages on top, and
 * below it the controls that sit outside the pages. Small local helpers create and size the
 * repeated kinds of widget, and setupUi places them in nested grid and box layouts. Structure and
 * text are kept apart: setupUi leaves captions, tab titles and list entries empty, then calls
 * retranslateUi, which can run again for another language. That call has to come after the widgets
 * exist, because it works through their pointers. The signal connections come after it, so nothing
 * done while building reaches the form's slots.
 */
#include "Ui_SpectrumDisplayForm.h"

#include <QCoreApplication>
#include <QFont>
#include <QMetaObject>
#include <QSizePolicy>

#include <algorithm>

namespace {

// The widths of the narrow waterfall controls.
constexpr int NARROW_LABEL_WIDTH = 100;
// In pixels, a starting cap for the auto scale button; cap_width_to_fit_text raises it when the
// text needs more.
constexpr int AUTO_SCALE_WIDTH = 80;

// Pins a widget to its size hint in both directions, within its minimum and maximum sizes, so that
// layouts give spare room to its neighbours. The height-for-width flag is carried over by hand
// because a new QSizePolicy starts with it off.
void set_fixed(QWidget* w)
{
    QSizePolicy p(QSizePolicy::Fixed, QSizePolicy::Fixed);
    p.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
    w->setSizePolicy(p);
}

// A frame without a border that a plot fills.
QFrame* plot_frame(QWidget* parent, const char* name, int min_width, int min_height)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setMinimumSize(QSize(min_width, min_height));
    f->setFrameShape(QFrame::NoFrame);
    f->setFrameShadow(QFrame::Plain);
    return f;
}

// Constructing the grid with the page as its parent installs it as the page's layout. Use it once
// per page, since Qt does not install a second layout on the same widget.
QGridLayout* page_grid(QWidget* page, const char* name)
{
    auto* g = new QGridLayout(page);
    g->setSpacing(6);
    g->setContentsMargins(11, 11, 11, 11);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

// The whole value range is spread over 200 degrees of turn, of which 20 are visible, so a tenth of
// the range shows at a time. No range or value is set, which leaves the wheel at Qwt's defaults
// until a caller sets them.
QwtWheel* intensity_wheel(QWidget* parent, const char* name)
{
    auto* w = new QwtWheel(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setMinimumSize(QSize(200, 0));
    w->setTotalAngle(200);
    w->setViewAngle(20);
    return w;
}

QLabel* narrow_label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // 16777215 is Qt's upper limit for widget sizes, so only the width is capped here. The cap is
    // provisional, as the label has no text yet; retranslateUi works it out again.
    l->setMaximumSize(QSize(NARROW_LABEL_WIDTH, 16777215));
    l->setWordWrap(false);
    return l;
}

// A cap on the width of a narrow waterfall control, which keeps the wheels
// wide; it grows to what the control's text needs in the font it has, so
// that the text is never cut.
void cap_width_to_fit_text(QWidget* w, int cap)
{
    // With a cap of 80, a hint of 64 gives 80 and a hint of 95 gives 95. The hint follows the text
    // and the font, so this has to run after setText and again whenever either changes.
    w->setMaximumWidth(std::max(cap, w->sizeHint().width()));
}

// Replaces the entries instead of adding to them, so that running retranslateUi again does not
// double the list. Clearing also drops the selection, and Qt then makes the first added entry the
// current one.
void fill(QComboBox* box, std::initializer_list<const char*> entries)
{
    box->clear();
    for (const char* e : entries)
        box->addItem(QCoreApplication::translate("SpectrumDisplayForm", e));
}

} // namespace

// Everything made here ends up under form, directly or through a tab page, so the stored pointers
// are valid only as long as form lives. Call it once per form: a second call would build a second
// set of widgets and overwrite the pointers to the first.
void Ui_SpectrumDisplayForm::setupUi(QWidget* form)
{
    // A name that the caller has already given is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QString::fromUtf8("SpectrumDisplayForm"));
    // The starting size leaves room for the plot frames' minimum width: 617 plus 22 for the page
    // margins and 22 for the form margins makes 661, before the tab widget's own border.
    form->resize(712, 560);

    // The tabs take row 0 across all four columns, the RF check box and the FFT size share row 1,
    // and the window function choice is in row 3.
    gridLayout = new QGridLayout(form);
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(11, 11, 11, 11);
    gridLayout->setObjectName(QString::fromUtf8("gridLayout"));

    FFTSizeComboBox = new QComboBox(form);
    FFTSizeComboBox->setObjectName(QString::fromUtf8("FFTSizeComboBox"));
    set_fixed(FFTSizeComboBox);
    // Together with the fixed policy this makes the list as wide as its entries need, but at most
    // 120 pixels.
    FFTSizeComboBox->setMaximumSize(QSize(120, 16777215));
    gridLayout->addWidget(FFTSizeComboBox, 1, 3, 1, 1);

    FFTSizeLabel = new QLabel(form);
    FFTSizeLabel->setObjectName(QString::fromUtf8("FFTSizeLabel"));
    FFTSizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FFTSizeLabel->setWordWrap(false);
    gridLayout->addWidget(FFTSizeLabel, 1, 2, 1, 1);

    UseRFFrequenciesCheckBox = new QCheckBox(form);
    UseRFFrequenciesCheckBox->setObjectName(QString::fromUtf8("UseRFFrequenciesCheckBox"));
    gridLayout->addWidget(UseRFFrequenciesCheckBox, 1, 0, 1, 1);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
    WindowLbl = new QLabel(form);
    WindowLbl->setObjectName(QString::fromUtf8("WindowLbl"));
    set_fixed(WindowLbl);
    WindowLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    WindowLbl->setWordWrap(false);
    horizontalLayout->addWidget(WindowLbl);
    WindowComboBox = new QComboBox(form);
    WindowComboBox->setObjectName(QString::fromUtf8("WindowComboBox"));
    set_fixed(WindowComboBox);
    // Equal minimum and maximum widths hold this list at exactly 120 pixels, whatever its entries
    // would need.
    WindowComboBox->setMinimumSize(QSize(120, 0));
    WindowComboBox->setMaximumSize(QSize(120, 16777215));
    QFont font;
    font.setPointSize(9);
    WindowComboBox->setFont(font);
    horizontalLayout->addWidget(WindowComboBox);
    gridLayout->addLayout(horizontalLayout, 3, 0, 1, 1);

    SpectrumTypeTab = new QTabWidget(form);
    SpectrumTypeTab->setObjectName(QString::fromUtf8("SpectrumTypeTab"));

    // The pages are created without a parent; addTab hands each one to the tab widget, which owns
    // it from then on.
    FrequencyPage = new QWidget();
    FrequencyPage->setObjectName(QString::fromUtf8("FrequencyPage"));
    verticalLayout = new QVBoxLayout(FrequencyPage);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
    // This layout has no parent until addLayout below nests it. Its widgets are still given the
    // page as parent, because a layout does not own the widgets it arranges.
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
    FrequencyPlotDisplayFrame = plot_frame(FrequencyPage, "FrequencyPlotDisplayFrame", 617, 400);
    QSizePolicy preferred(QSizePolicy::Preferred, QSizePolicy::Preferred);
    preferred.setHeightForWidth(FrequencyPlotDisplayFrame->sizePolicy().hasHeightForWidth());
    FrequencyPlotDisplayFrame->setSizePolicy(preferred);
    FrequencyPlotDisplayFrame->setSizeIncrement(QSize(1, 1));
    verticalLayout_2->addWidget(FrequencyPlotDisplayFrame);

    gridLayout_2 = new QGridLayout();
    gridLayout_2->setSpacing(6);
    gridLayout_2->setObjectName(QString::fromUtf8("gridLayout_2"));
    MaxHoldCheckBox = new QCheckBox(FrequencyPage);
    MaxHoldCheckBox->setObjectName(QString::fromUtf8("MaxHoldCheckBox"));
    gridLayout_2->addWidget(MaxHoldCheckBox, 1, 0, 1, 1);
    MinHoldCheckBox = new QCheckBox(FrequencyPage);
    MinHoldCheckBox->setObjectName(QString::fromUtf8("MinHoldCheckBox"));
    gridLayout_2->addWidget(MinHoldCheckBox, 2, 0, 1, 1);
    MaxHoldResetBtn = new QPushButton(FrequencyPage);
    MaxHoldResetBtn->setObjectName(QString::fromUtf8("MaxHoldResetBtn"));
    set_fixed(MaxHoldResetBtn);
    MaxHoldResetBtn->setMinimumSize(QSize(25, 0));
    gridLayout_2->addWidget(MaxHoldResetBtn, 1, 1, 1, 1);
    AvgLabel = new QLabel(FrequencyPage);
    AvgLabel->setObjectName(QString::fromUtf8("AvgLabel"));
    set_fixed(AvgLabel);
    AvgLabel->setMinimumSize(QSize(62, 0));
    AvgLabel->setAlignment(Qt::AlignCenter);
    AvgLabel->setWordWrap(false);
    gridLayout_2->addWidget(AvgLabel, 1, 3, 1, 1);
    MinHoldResetBtn = new QPushButton(FrequencyPage);
    MinHoldResetBtn->setObjectName(QString::fromUtf8("MinHoldResetBtn"));
    gridLayout_2->addWidget(MinHoldResetBtn, 2, 1, 1, 1);
    AvgLineEdit = new QSpinBox(FrequencyPage);
    AvgLineEdit->setObjectName(QString::fromUtf8("AvgLineEdit"));
    gridLayout_2->addWidget(AvgLineEdit, 2, 3, 1, 1);
    // Absorbs the spare width in column 2, which keeps the hold boxes and reset buttons on the
    // left and the averaging controls on the right.
    spacerItem = new QSpacerItem(200, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_2->addItem(spacerItem, 1, 2, 1, 1);
    verticalLayout_2->addLayout(gridLayout_2);
    verticalLayout->addLayout(verticalLayout_2);
    // The order of the addTab calls fixes the index that TabChanged receives: 0 for frequency, 1
    // for waterfall, 2 for time domain and 3 for constellation.
    SpectrumTypeTab->addTab(FrequencyPage, QString());

    WaterfallPage = new QWidget();
    WaterfallPage->setObjectName(QString::fromUtf8("WaterfallPage"));
    // Row 0 holds the caption, colour list, upper wheel and its label; row 1 the plot across four
    // columns; row 2 the button over columns 0 and 1, then the lower wheel and its label. Both
    // wheels are in column 2 and so line up.
    gridLayout_3 = page_grid(WaterfallPage, "gridLayout_3");
    textLabel1 = narrow_label(WaterfallPage, "textLabel1");
    gridLayout_3->addWidget(textLabel1, 0, 0, 1, 1);
    WaterfallMaximumIntensityWheel =
        intensity_wheel(WaterfallPage, "WaterfallMaximumIntensityWheel");
    WaterfallMaximumIntensityWheel->setMouseTracking(true);
    // Lets a turn of the mouse wheel give this control the keyboard focus, as Tab and a click do.
    WaterfallMaximumIntensityWheel->setFocusPolicy(Qt::WheelFocus);
    gridLayout_3->addWidget(WaterfallMaximumIntensityWheel, 0, 2, 1, 1);
    WaterfallMaximumIntensityLabel = narrow_label(WaterfallPage, "WaterfallMaximumIntensityLabel");
    gridLayout_3->addWidget(WaterfallMaximumIntensityLabel, 0, 3, 1, 1);
    WaterfallPlotDisplayFrame = plot_frame(WaterfallPage, "WaterfallPlotDisplayFrame", 617, 338);
    gridLayout_3->addWidget(WaterfallPlotDisplayFrame, 1, 0, 1, 4);
    WaterfallMinimumIntensityWheel =
        intensity_wheel(WaterfallPage, "WaterfallMinimumIntensityWheel");
    gridLayout_3->addWidget(WaterfallMinimumIntensityWheel, 2, 2, 1, 1);
    WaterfallMinimumIntensityLabel = narrow_label(WaterfallPage, "WaterfallMinimumIntensityLabel");
    gridLayout_3->addWidget(WaterfallMinimumIntensityLabel, 2, 3, 1, 1);
    WaterfallAutoScaleBtn = new QPushButton(WaterfallPage);
    WaterfallAutoScaleBtn->setObjectName(QString::fromUtf8("WaterfallAutoScaleBtn"));
    WaterfallAutoScaleBtn->setMaximumSize(QSize(AUTO_SCALE_WIDTH, 16777215));
    gridLayout_3->addWidget(WaterfallAutoScaleBtn, 2, 0, 1, 2);
    WaterfallIntensityComboBox = new QComboBox(WaterfallPage);
    WaterfallIntensityComboBox->setObjectName(QString::fromUtf8("WaterfallIntensityComboBox"));
    WaterfallIntensityComboBox->setMaximumSize(QSize(100, 16777215));
    gridLayout_3->addWidget(WaterfallIntensityComboBox, 0, 1, 1, 1);
    SpectrumTypeTab->addTab(WaterfallPage, QString());

    TimeDomainPage = new QWidget();
    TimeDomainPage->setObjectName(QString::fromUtf8("TimeDomainPage"));
    gridLayout_4 = page_grid(TimeDomainPage, "gridLayout_4");
    TimeDomainDisplayFrame = plot_frame(TimeDomainPage, "TimeDomainDisplayFrame", 617, 404);
    gridLayout_4->addWidget(TimeDomainDisplayFrame, 0, 0, 1, 1);
    SpectrumTypeTab->addTab(TimeDomainPage, QString());

    ConstellationPage = new QWidget();
    ConstellationPage->setObjectName(QString::fromUtf8("ConstellationPage"));
    gridLayout_5 = page_grid(ConstellationPage, "gridLayout_5");
    ConstellationDisplayFrame =
        plot_frame(ConstellationPage, "ConstellationDisplayFrame", 617, 406);
    // Replaces the borderless look that plot_frame has just set, so this plot sits in a raised
    // panel.
    ConstellationDisplayFrame->setFrameShape(QFrame::StyledPanel);
    ConstellationDisplayFrame->setFrameShadow(QFrame::Raised);
    gridLayout_5->addWidget(ConstellationDisplayFrame, 0, 0, 1, 1);
    SpectrumTypeTab->addTab(ConstellationPage, QString());

    gridLayout->addWidget(SpectrumTypeTab, 0, 0, 1, 4);

    // Each call puts its second widget right behind its first in the focus chain, so the pairs
    // have to be given in chain order: tabs, RF check box, FFT size, upper wheel, lower wheel.
    QWidget::setTabOrder(SpectrumTypeTab, UseRFFrequenciesCheckBox);
    QWidget::setTabOrder(UseRFFrequenciesCheckBox, FFTSizeComboBox);
    QWidget::setTabOrder(FFTSizeComboBox, WaterfallMaximumIntensityWheel);
    QWidget::setTabOrder(WaterfallMaximumIntensityWheel, WaterfallMinimumIntensityWheel);

    // The pages must have been added by now, since the titles are set through indexOf, which gives
    // -1 for a page the tab widget does not hold.
    retranslateUi(form);

    // The form is known here only as a QWidget, so the slots are named by string and looked up at
    // run time. A slot that is missing or renamed in the form still compiles; Qt only prints a
    // warning and leaves that control unconnected.
    QObject::connect(MaxHoldCheckBox, SIGNAL(toggled(bool)), form,
                     SLOT(MaxHoldCheckBox_toggled(bool)));
    QObject::connect(MaxHoldResetBtn, SIGNAL(clicked()), form, SLOT(MaxHoldResetBtn_clicked()));
    QObject::connect(MinHoldCheckBox, SIGNAL(toggled(bool)), form,
                     SLOT(MinHoldCheckBox_toggled(bool)));
    QObject::connect(MinHoldResetBtn, SIGNAL(clicked()), form, SLOT(MinHoldResetBtn_clicked()));
    // activated reports a user's choice and not a change made by code, so refilling the list does
    // not call the slot. The slot gets the entry's index, so reordering the entries in
    // retranslateUi changes what the form is told.
    QObject::connect(WindowComboBox, SIGNAL(activated(int)), form, SLOT(WindowTypeChanged(int)));
    QObject::connect(UseRFFrequenciesCheckBox, SIGNAL(toggled(bool)), form,
                     SLOT(UseRFFrequenciesCB(bool)));
    QObject::connect(WaterfallMaximumIntensityWheel, SIGNAL(valueChanged(double)), form,
                     SLOT(waterfallMaximumIntensityChangedCB(double)));
    QObject::connect(WaterfallMinimumIntensityWheel, SIGNAL(valueChanged(double)), form,
                     SLOT(waterfallMinimumIntensityChangedCB(double)));
    // Passes the entry's text, such as "4096", and not its index, so a translated entry would
    // reach the slot in its translated form.
    QObject::connect(FFTSizeComboBox, SIGNAL(activated(QString)), form,
                     SLOT(FFTComboBoxSelectedCB(QString)));
    QObject::connect(WaterfallAutoScaleBtn, SIGNAL(clicked()), form,
                     SLOT(WaterfallAutoScaleBtnCB()));
    QObject::connect(WaterfallIntensityComboBox, SIGNAL(activated(int)), form,
                     SLOT(WaterfallIntensityColorTypeChanged(int)));
    // Adding the first page made it current and emitted currentChanged; connecting only now keeps
    // that signal from calling TabChanged on a half-built form.
    QObject::connect(SpectrumTypeTab, SIGNAL(currentChanged(int)), form, SLOT(TabChanged(int)));
    QObject::connect(AvgLineEdit, SIGNAL(valueChanged(int)), form,
                     SLOT(AvgLineEdit_valueChanged(int)));

    SpectrumTypeTab->setCurrentIndex(0);
    // Also connects any form slots that follow Qt's on_ObjectName_signal pattern, which works
    // through the object names set above.
    QMetaObject::connectSlotsByName(form);
}

// Each run overwrites the texts, rebuilds the lists and works out the width caps again. The two dB
// labels return to their starting texts as well, as these are fixed strings and not read from the
// wheels.
void Ui_SpectrumDisplayForm::retranslateUi(QWidget* form)
{
    auto tr = [](const char* text) {
        return QCoreApplication::translate("SpectrumDisplayForm", text);
    };
    form->setWindowTitle(tr("Spectrum Display"));
    fill(FFTSizeComboBox, {"1024", "2048", "4096", "8192", "16384", "32768"});
    FFTSizeLabel->setText(tr("FFT Size:"));
    UseRFFrequenciesCheckBox->setText(tr("Display RF Frequencies"));
    WindowLbl->setText(tr("Window:"));
    fill(WindowComboBox,
         {"Hamming", "Hann", "Blackman", "Rectangular", "Kaiser", "Blackman-harris"});
    MaxHoldCheckBox->setText(tr("Max Hold"));
    MinHoldCheckBox->setText(tr("Min Hold"));
    MaxHoldResetBtn->setText(tr("Reset"));
    AvgLabel->setText(tr("Average"));
    MinHoldResetBtn->setText(tr("Reset"));
    SpectrumTypeTab->setTabText(SpectrumTypeTab->indexOf(FrequencyPage), tr("Frequency Display"));
    textLabel1->setText(tr("Intensity Display:"));
    WaterfallMaximumIntensityLabel->setText(tr("100 dB"));
    WaterfallMinimumIntensityLabel->setText(tr("-100 dB"));
    WaterfallAutoScaleBtn->setToolTip(tr("Scales the Intensity to the current data extremes."));
    WaterfallAutoScaleBtn->setText(tr("Auto Scale"));
    fill(WaterfallIntensityComboBox,
         {"Color", "White Hot", "Black Hot", "Incandescent", "User Defined"});
    // Has to follow the setText calls above, whose texts decide the size hints. Starting from the
    // constants each time lets a cap shrink again when a shorter text replaces a longer one.
    cap_width_to_fit_text(textLabel1, NARROW_LABEL_WIDTH);
    cap_width_to_fit_text(WaterfallMaximumIntensityLabel, NARROW_LABEL_WIDTH);
    cap_width_to_fit_text(WaterfallMinimumIntensityLabel, NARROW_LABEL_WIDTH);
    cap_width_to_fit_text(WaterfallAutoScaleBtn, AUTO_SCALE_WIDTH);
    SpectrumTypeTab->setTabText(SpectrumTypeTab->indexOf(WaterfallPage), tr("Waterfall Display"));
    SpectrumTypeTab->setTabText(SpectrumTypeTab->indexOf(TimeDomainPage),
                                tr("Time Domain Display"));
    SpectrumTypeTab->setTabText(SpectrumTypeTab->indexOf(ConstellationPage),
                                tr("Constellation Display"));
}
