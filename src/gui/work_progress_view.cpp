#include "gui/work_progress_view.h"

#include "core/task_queue.h"
#include "store/inbox_store.h"

#include <QHBoxLayout>

#include <algorithm>
#include <limits>

namespace {
constexpr int samplePeriodMilliseconds = 250;
constexpr int barWidth = 160;
} // namespace

WorkSample currentWorkSample() {
    WorkSample sample;
    sample.answer = answerDownloadUnderWay();
    sample.storing = answerStoringUnderWay();
    const TaskQueue::KindCount pictures = backgroundQueue.countOf(DownloadItemImage);
    sample.picturesQueued = static_cast<int64_t>(pictures.queued);
    // A picture queued again within a run is one of the run's pictures, not one more.
    sample.picturesQueuedEver = pictures.added - pictures.again;
    sample.changesPending = pendingNotificaciones();
    sample.changesReceivedEver = notificacionesRecibidas();
    return sample;
}

WorkProgressView::WorkProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName("progreso");
    backgroundQueue.countQueuedAgain(DownloadItemImage);
    auto* row = new QHBoxLayout(this); // children below are owned by this widget
    row->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel;
    label_->setObjectName("progresoTexto");
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar_ = new QProgressBar;
    bar_->setObjectName("progresoBarra");
    bar_->setAccessibleName("Progreso de la sincronización");
    bar_->setFixedWidth(barWidth);
    bar_->setTextVisible(false);
    row->addWidget(label_, 1);
    row->addWidget(bar_);
    setVisible(false);
    connect(&timer_, &QTimer::timeout, this, &WorkProgressView::sample);
    timer_.start(samplePeriodMilliseconds);
}

void WorkProgressView::sample() {
    const std::optional<ProgressLine> line = progress_.update(currentWorkSample());
    busySamples_ = line ? busySamples_ + 1 : 0;
    const bool shown = busySamples_ >= 2;
    if (line)
        showLine(*line);
    if (shown == !isHidden())
        return;
    setVisible(shown);
    if (onShownChanged)
        onShownChanged();
}

void WorkProgressView::showLine(const ProgressLine& line) {
    const QString text = QString::fromStdString(line.text);
    if (label_->text() != text) {
        label_->setText(text);
        // Read out as it stands, and with the bar.
        label_->setAccessibleName(text);
        bar_->setAccessibleDescription(text);
    }
    // A total of 0 makes the bar a busy indicator: the size of a download is not known.
    const auto clamp = [](int64_t n) {
        return static_cast<int>(std::min<int64_t>(n, std::numeric_limits<int>::max()));
    };
    bar_->setRange(0, clamp(line.total));
    bar_->setValue(clamp(line.done));
}
