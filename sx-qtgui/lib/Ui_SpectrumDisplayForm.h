#pragma once
// The widgets of the spectrum window, as Qt's form compiler lays them out:
// setupUi builds the tree on the given form widget and connects the controls
// to the form's slots, retranslateUi sets the texts and list entries. Every
// widget belongs to the form through Qt's parent tree; the class owns nothing.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <qwt_wheel.h>

class Ui_SpectrumDisplayForm {
  public:
    QGridLayout* gridLayout;
    QComboBox* FFTSizeComboBox;
    QLabel* FFTSizeLabel;
    QCheckBox* UseRFFrequenciesCheckBox;
    QHBoxLayout* horizontalLayout;
    QLabel* WindowLbl;
    QComboBox* WindowComboBox;
    QTabWidget* SpectrumTypeTab;
    QWidget* FrequencyPage;
    QVBoxLayout* verticalLayout;
    QVBoxLayout* verticalLayout_2;
    QFrame* FrequencyPlotDisplayFrame;
    QGridLayout* gridLayout_2;
    QCheckBox* MaxHoldCheckBox;
    QCheckBox* MinHoldCheckBox;
    QPushButton* MaxHoldResetBtn;
    QLabel* AvgLabel;
    QPushButton* MinHoldResetBtn;
    QSpinBox* AvgLineEdit;
    QSpacerItem* spacerItem;
    QWidget* WaterfallPage;
    QGridLayout* gridLayout_3;
    QLabel* textLabel1;
    QwtWheel* WaterfallMaximumIntensityWheel;
    QLabel* WaterfallMaximumIntensityLabel;
    QFrame* WaterfallPlotDisplayFrame;
    QwtWheel* WaterfallMinimumIntensityWheel;
    QLabel* WaterfallMinimumIntensityLabel;
    QPushButton* WaterfallAutoScaleBtn;
    QComboBox* WaterfallIntensityComboBox;
    QWidget* TimeDomainPage;
    QGridLayout* gridLayout_4;
    QFrame* TimeDomainDisplayFrame;
    QWidget* ConstellationPage;
    QGridLayout* gridLayout_5;
    QFrame* ConstellationDisplayFrame;

    void setupUi(QWidget* SpectrumDisplayForm);
    void retranslateUi(QWidget* SpectrumDisplayForm);
};

namespace Ui {
class SpectrumDisplayForm : public Ui_SpectrumDisplayForm {};
} // namespace Ui
