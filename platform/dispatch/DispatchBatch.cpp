#include "platform/dispatch/DispatchBatch.h"

#include <utility>
#include <vector>

namespace zephra {

namespace {

struct Group {
    std::shared_ptr<DispatchQueue> queue;
    std::vector<DispatchQueue::Task> tasks;
};

struct BatchState {
    int depth = 0;
    // In the order the queues were first used; a batch touches few queues.
    std::vector<Group> groups;
};

thread_local BatchState t_batch;

void post(Group& group)
{
    if (group.tasks.size() == 1) {
        group.queue->async(std::move(group.tasks.front()));
        return;
    }
    group.queue->async([tasks = std::move(group.tasks)]() mutable {
        for (auto& task : tasks) {
            // Each task's captures go as soon as it has run, as they would with separate posts.
            auto run = std::exchange(task, nullptr);
            run();
        }
    });
}

} // namespace

DispatchBatch::DispatchBatch()
{
    ++t_batch.depth;
}

DispatchBatch::~DispatchBatch()
{
    if (--t_batch.depth == 0)
        flush();
}

void DispatchBatch::async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Task task)
{
    if (t_batch.depth == 0) {
        queue->async(std::move(task));
        return;
    }
    for (Group& group : t_batch.groups) {
        if (group.queue == queue) {
            group.tasks.push_back(std::move(task));
            return;
        }
    }
    t_batch.groups.push_back({ queue, {} });
    t_batch.groups.back().tasks.push_back(std::move(task));
}

void DispatchBatch::flush()
{
    // Taken first: a queue's async may run a task inline that posts again.
    std::vector<Group> groups = std::exchange(t_batch.groups, {});
    for (Group& group : groups)
        post(group);
}

} // namespace zephra
