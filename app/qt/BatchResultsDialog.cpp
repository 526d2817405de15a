/*
 * Shows a finished batch as a table with a box for the current row's details, a filter for
 * failures and buttons to copy or save the list. The constructor builds all controls, and the
 * handlers later read results_ by the table's row number. Table row i must therefore stay entry i:
 * rows may be hidden but not sorted or removed. Asking for a file name and showing a message are
 * functions passed in by the owner. Choosing the folder button only records the wish and closes
 * the dialog.
 */
#include "BatchResultsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <algorithm>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "CatalogText.h"
#include "NativePath.h"
#include "app/form/ResultTexts.h"

namespace changetocon::qt {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Failures in red, warnings in a dark amber, as in the window's list.
QColor RowColour(form::RowKind kind) {
  // An invalid colour means no colour of its own; the caller tests for it and leaves the cell in
  // the palette's text colour.
  switch (kind) {
    case form::RowKind::Failed: return QColor(0xb0, 0, 0);
    case form::RowKind::Warned: return QColor(0x8a, 0x5a, 0);
    default: return QColor();
  }
}

}  // namespace

// Either function may be empty: without the first, saving does nothing; without the second, a
// failed save goes unreported. The order below matters at the end, where the filter, the first row
// and the size need every control and connection in place.
BatchResultsDialog::BatchResultsDialog(const form::BatchResults& results, QWidget* owner,
                                       std::function<QString(QWidget*, const QString&)> askSaveFileName,
                                       std::function<bool(QWidget*, const form::Message&)> showMessage)
    : QDialog(owner),
      results_(results),
      askSaveFileName_(std::move(askSaveFileName)),
      showMessage_(std::move(showMessage)) {
  setObjectName(QStringLiteral("batchResults"));
  setWindowTitle(Text(results.caption));
  setSizeGripEnabled(true);

  headline = new QLabel(Text(results.headline), this);
  // By default a label guesses whether its text is markup; a text with angle brackets in it could
  // then be shown as rich text.
  headline->setTextFormat(Qt::PlainText);
  headline->setWordWrap(true);
  QFont bold = headline->font();
  bold.setBold(true);
  headline->setFont(bold);
  whereLabel = new QLabel(Text(results.whereLine), this);
  whereLabel->setTextFormat(Qt::PlainText);
  whereLabel->setWordWrap(true);

  // The row count is set up front because setItem ignores cells outside the table.
  table = new QTableWidget(static_cast<int>(results.rows.size()), 3, this);
  table->setObjectName(QStringLiteral("resultsTable"));
  const form::Language language = results.language;
  table->setHorizontalHeaderLabels({CatalogText(language, form::TextId::ResultsPackageColumn),
                                    CatalogText(language, form::TextId::ResultsResultColumn),
                                    CatalogText(language, form::TextId::ResultsDetailColumn)});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setWordWrap(false);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->horizontalHeader()->setStretchLastSection(true);
  // Thousands of rows: sizes are the header's, never measured row by row.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  int row = 0;
  for (const form::BatchRow& entry : results.rows) {
    const QString detail = Text(entry.detail);
    auto* package = new QTableWidgetItem(Text(entry.package));
    auto* outcome = new QTableWidgetItem(Text(entry.result));
    auto* why = new QTableWidgetItem(detail);
    // As rich text a tooltip wraps its lines: a row's many warnings fit the screen.
    why->setToolTip(Qt::convertFromPlainText(detail, Qt::WhiteSpaceNormal));
    // The kinds may be fewer than the rows; a row without one keeps the normal colour.
    if (static_cast<std::size_t>(row) < results.kinds.size()) {
      if (const QColor colour = RowColour(results.kinds[static_cast<std::size_t>(row)]); colour.isValid()) {
        for (QTableWidgetItem* cell : {package, outcome, why}) cell->setForeground(colour);
      }
    }
    // The table takes ownership of the items here, so they are not deleted by hand.
    table->setItem(row, 0, package);
    table->setItem(row, 1, outcome);
    table->setItem(row, 2, why);
    ++row;
  }
  table->setColumnWidth(0, 160);
  // The result column holds the longest outcome's word whole, in either language.
  int resultWidth = 70;
  for (const form::TextId outcome : {form::TextId::OutcomeDone, form::TextId::OutcomeWarnings, form::TextId::OutcomeFailed,
                                     form::TextId::OutcomeCancelled, form::TextId::OutcomeNotStarted}) {
    // A word 60 pixels wide makes the column 76; one of 50 would need 66 and leaves it at 70.
    resultWidth = std::max(resultWidth, table->fontMetrics().horizontalAdvance(CatalogText(language, outcome)) + 16);
  }
  table->setColumnWidth(1, resultWidth);

  auto* buttons = new QDialogButtonBox(this);
  // Without a folder the button is not made, which is why it is tested for null further down.
  if (results.folder) {
    openFolderButton = buttons->addButton(CatalogText(language, form::TextId::OpenFolder), QDialogButtonBox::ActionRole);
    openFolderButton->setObjectName(QStringLiteral("openFolderButton"));
    connect(openFolderButton, &QPushButton::clicked, this, [this] {
      // Set before accept(), which closes the dialog, so the choice is there as soon as the owner
      // gets control back.
      openFolderChosen_ = true;
      accept();
    });
  }
  copyButton = buttons->addButton(CatalogText(language, form::TextId::CopyList), QDialogButtonBox::ActionRole);
  saveButton = buttons->addButton(CatalogText(language, form::TextId::SaveList), QDialogButtonBox::ActionRole);
  closeButton = buttons->addButton(CatalogText(language, form::TextId::Close), QDialogButtonBox::AcceptRole);
  // Push buttons in a dialog are auto-default unless told otherwise, and would take over Enter
  // when focused. Switching this off leaves Enter to the close button.
  copyButton->setAutoDefault(false);
  saveButton->setAutoDefault(false);
  if (openFolderButton != nullptr) openFolderButton->setAutoDefault(false);
  // Enter closes, like Esc.
  closeButton->setDefault(true);
  connect(copyButton, &QPushButton::clicked, this, &BatchResultsDialog::CopyList);
  connect(saveButton, &QPushButton::clicked, this, &BatchResultsDialog::SaveList);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

  failuresOnly = new QCheckBox(CatalogText(language, form::TextId::FailuresOnly), this);
  failuresOnly->setObjectName(QStringLiteral("failuresOnly"));
  details = new QPlainTextEdit(this);
  details->setObjectName(QStringLiteral("rowDetails"));
  details->setReadOnly(true);
  details->setPlaceholderText(CatalogText(language, form::TextId::DetailsHint));
  // Room for seven lines and a little for the frame; longer details scroll, and the table gets the
  // remaining height.
  details->setMaximumHeight(details->fontMetrics().lineSpacing() * 7 + 12);
  connect(failuresOnly, &QCheckBox::toggled, this, &BatchResultsDialog::ShowFilter);
  // Connected before the first cell is made current below, so that selection already fills the
  // details box.
  connect(table, &QTableWidget::currentCellChanged, this, &BatchResultsDialog::ShowDetails);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(headline);
  layout->addWidget(whereLabel);
  layout->addWidget(table, 1);
  layout->addWidget(failuresOnly);
  layout->addWidget(details);
  layout->addWidget(buttons);
  // setChecked signals only a change. A box that stays unchecked triggers nothing, so ShowFilter
  // is called directly as well; when it does signal, the second call just repeats the same result.
  failuresOnly->setChecked(results.failuresOnly);
  ShowFilter(results.failuresOnly);
  // The first row, a failure when there is one, is read at once.
  if (table->rowCount() > 0) table->setCurrentCell(0, 0);
  FitToScreen();
  // Focus starts on the close button instead of the first control in the tab order.
  closeButton->setFocus();
}

// Measures against the owner's screen, then the primary one, and falls back on 800 by 600 when
// there is none. It relies on the finished layout for its size hints, so it runs after all widgets
// are added.
void BatchResultsDialog::FitToScreen() {
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  const QRect work = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  // Tall enough for about twenty rows, never past the work area (a margin left for the frame).
  const int rowsHeight = table->verticalHeader()->defaultSectionSize() * std::min<int>(table->rowCount(), 20);
  // Takes the table's own hint out of the dialog's and puts in the header, the rows and the frame.
  // With rows of 22 pixels, 12 rows ask for 264 and 50 rows for 440, the height of twenty.
  const int wanted = sizeHint().height() - table->sizeHint().height() + table->horizontalHeader()->height() +
                     rowsHeight + 2 * table->frameWidth() + 4;
  // The screen limit is applied last and so wins over the minimum. In a work area 700 high, a wish
  // of 900 becomes 630 and one of 180 becomes 240; in one only 200 high the result is 180.
  const int height = std::min(std::max(wanted, 240), work.height() * 9 / 10);
  const int width = std::min(640, work.width() * 9 / 10);
  setMaximumSize(work.size());
  resize(width, height);
}

// Hides rows instead of removing them, which keeps the row numbers valid for ShowDetails. A row
// without a kind counts as not failed and disappears while the filter is on.
void BatchResultsDialog::ShowFilter(bool on) {
  for (int row = 0; row < table->rowCount(); ++row) {
    const bool failed = static_cast<std::size_t>(row) < results_.kinds.size() &&
                        results_.kinds[static_cast<std::size_t>(row)] == form::RowKind::Failed;
    table->setRowHidden(row, on && !failed);
  }
}

void BatchResultsDialog::ShowDetails() {
  const int row = table->currentRow();
  // The current row is -1 when no cell is current, and there may be fewer details than rows; both
  // cases empty the box rather than leave another row's text standing.
  if (row < 0 || static_cast<std::size_t>(row) >= results_.details.size()) {
    details->clear();
    return;
  }
  details->setPlainText(Text(results_.details[static_cast<std::size_t>(row)]));
}

// Copies the whole list, including rows the filter hides.
void BatchResultsDialog::CopyList() {
  QApplication::clipboard()->setText(Text(form::BatchResultsText(results_)));
}

void BatchResultsDialog::SaveList() {
  if (!askSaveFileName_) return;
  const QString file = askSaveFileName_(this, CatalogText(results_.language, form::TextId::SavedListName));
  // An empty name means the user cancelled, so nothing is written and no message appears.
  if (file.isEmpty()) return;
#ifdef Q_OS_WIN
  // This style adds the byte order mark and "\r\n" line ends; elsewhere the text is written as it
  // is.
  constexpr form::TextFileStyle kStyle = form::TextFileStyle::Windows;
#else
  constexpr form::TextFileStyle kStyle = form::TextFileStyle::Plain;
#endif
  // The save runs first in the condition, so it happens whether or not there is a function to
  // report its failure.
  if (!form::SaveBatchResults(results_, NativePath(file), kStyle) && showMessage_) {
    showMessage_(this, {.caption = results_.caption,
                        .text = form::Say(results_.language, form::TextId::SaveListFailed),
                        .details = PathText(NativePath(file)).toStdString(),
                        .icon = form::MessageIcon::Error,
                        .language = results_.language});
  }
}

}  // namespace changetocon::qt
