// The world step's threading table: calls with dependencies run in an order
// the dependencies allow, each once, on the threads they belong to; and a
// world stepped on 2, 3 or 4 threads comes out bit for bit as on one.
#include "race/ode_threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a call did: when (in a sequence over all threads) and where.
struct Ran {
  std::atomic<int> times{0};
  int order = -1;
  std::thread::id thread;
};

// A graph of the shapes the world step posts, for jobs jobs: a group waited
// for; each job, made at the top, adds dependencies to itself from inside
// and posts a joiner that waits for two children, one of which posts a
// grandchild against the job as an unaware releasee.
struct Graph {
  static constexpr int max_jobs = 8;
  const dThreadingFunctionsInfo* f;
  dThreadingImplementationID id;
  std::atomic<int> sequence{0};
  int failing_child = -1;  // this job's first child reports a failure
  Ran group, jobs[max_jobs], joiners[max_jobs], children[max_jobs][2], grandchildren[max_jobs];

  struct Arg {
    Graph* g;
    int k;
  };
  Arg args[max_jobs];

  static void mark(Graph* g, Ran* r) {
    r->order = g->sequence.fetch_add(1);
    r->thread = std::this_thread::get_id();
    r->times.fetch_add(1);
  }

  static int group_fn(void* c, dcallindex_t, dCallReleaseeID) {
    auto* g = static_cast<Graph*>(c);
    mark(g, &g->group);
    return 1;
  }
  static int grandchild_fn(void* c, dcallindex_t, dCallReleaseeID) {
    auto* a = static_cast<Arg*>(c);
    mark(a->g, &a->g->grandchildren[a->k]);
    return 1;
  }
  static int child_fn(void* c, dcallindex_t index, dCallReleaseeID) {
    auto* a = static_cast<Arg*>(c);
    Graph* g = a->g;
    mark(g, &g->children[a->k][index]);
    if (index == 0) {
      // Posted against the job, which did not count on it.
      g->f->alter_call_dependencies_count(g->id, g->job_releasee[a->k], 1);
      g->f->post_call(g->id, nullptr, nullptr, 0, g->job_releasee[a->k], nullptr, grandchild_fn, a,
                      0, "grandchild");
    }
    return !(index == 0 && a->k == g->failing_child);
  }
  static int joiner_fn(void* c, dcallindex_t, dCallReleaseeID) {
    auto* a = static_cast<Arg*>(c);
    mark(a->g, &a->g->joiners[a->k]);
    return 1;
  }
  static int job_fn(void* c, dcallindex_t index, dCallReleaseeID self) {
    auto* a = &static_cast<Graph*>(c)->args[index];
    Graph* g = a->g;
    mark(g, &g->jobs[a->k]);
    g->job_releasee[a->k] = self;
    g->f->alter_call_dependencies_count(g->id, self, 1);
    dCallReleaseeID joiner;
    g->f->post_call(g->id, nullptr, &joiner, 2, self, nullptr, joiner_fn, a, 0, "joiner");
    for (dcallindex_t i = 0; i < 2; i++)
      g->f->post_call(g->id, nullptr, nullptr, 0, joiner, nullptr, child_fn, a, i, "child");
    return 1;
  }
  dCallReleaseeID job_releasee[max_jobs] = {};
};

TEST(OdeStepThreads, CallsRunOnceAfterTheirDependenciesOnTheThreadOfTheirJob) {
  for (int count : {1, 2, 3, 4}) {
    Workers workers(count);
    OdeStepThreads threads(&workers);
    const dThreadingFunctionsInfo* f = threads.functions();
    dThreadingImplementationID id = threads.id();
    EXPECT_EQ(f->retrieve_thread_count(id), static_cast<unsigned>(count));
    dCallWaitID wait = f->alloc_call_wait(id);
    // Many rounds: a lost call or a wait that returns early shows in one of them.
    for (int round = 0; round < 300; round++) {
      const int jobs = count + round % 3;
      Graph g;
      g.f = f;
      g.id = id;
      g.failing_child = round % 5 == 4 ? round % jobs : -1;
      for (int k = 0; k < jobs; k++) g.args[k] = {&g, k};
      ASSERT_EQ(f->preallocate_resources_for_calls(id, 4), 1);
      int fault = -1;
      dCallReleaseeID group;
      f->post_call(id, &fault, &group, jobs, nullptr, wait, Graph::group_fn, &g, 0, "group");
      for (int k = 0; k < jobs; k++)
        f->post_call(id, nullptr, nullptr, 0, group, nullptr, Graph::job_fn, &g, k, "job");
      int status = -1;
      f->wait_call(id, &status, wait, nullptr, "wait");
      f->reset_call_wait(id, wait);
      ASSERT_EQ(status, 1);
      EXPECT_EQ(fault, g.failing_child >= 0 ? 1 : 0) << "round " << round;
      EXPECT_EQ(g.group.times.load(), 1);
      EXPECT_EQ(g.group.order, g.sequence.load() - 1) << "the group ends last";
      for (int k = 0; k < jobs; k++) {
        SCOPED_TRACE("count " + std::to_string(count) + " round " + std::to_string(round) +
                     " job " + std::to_string(k));
        const Ran* mine[] = {&g.jobs[k], &g.joiners[k], &g.children[k][0], &g.children[k][1],
                             &g.grandchildren[k]};
        for (const Ran* r : mine) {
          ASSERT_EQ(r->times.load(), 1);
          // What a job posts stays on its thread.
          EXPECT_EQ(r->thread, g.jobs[k].thread);
        }
        EXPECT_LT(g.jobs[k].order, g.children[k][0].order);
        EXPECT_LT(g.children[k][0].order, g.grandchildren[k].order);
        EXPECT_LT(g.children[k][0].order, g.joiners[k].order);
        EXPECT_LT(g.children[k][1].order, g.joiners[k].order);
        // The top-level jobs go to the threads in turn, the first to the caller.
        EXPECT_EQ(g.jobs[k].thread, g.jobs[k % count].thread);
        if (k < count) {
          EXPECT_EQ(g.jobs[k].thread == std::this_thread::get_id(), k == 0);
        }
      }
    }
    f->free_call_wait(id, wait);
  }
}

TEST(OdeStepThreads, AWaitThatOnlyLooksRunsNothingAndALaterWaitRunsTheRest) {
  Workers workers(2);
  OdeStepThreads threads(&workers);
  const dThreadingFunctionsInfo* f = threads.functions();
  dThreadingImplementationID id = threads.id();
  dCallWaitID wait = f->alloc_call_wait(id);
  Graph g;
  f->preallocate_resources_for_calls(id, 1);
  dCallReleaseeID group;
  f->post_call(id, nullptr, &group, 1, nullptr, wait, Graph::group_fn, &g, 0, "group");
  const dThreadedWaitTime none = {0, 0};
  int status = -1;
  f->wait_call(id, &status, wait, &none, "look");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g.group.times.load(), 0);
  f->alter_call_dependencies_count(id, group, -1);
  EXPECT_EQ(g.group.times.load(), 0) << "a ready call waits for the wait";
  f->wait_call(id, &status, wait, nullptr, "wait");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(g.group.times.load(), 1);
  f->free_call_wait(id, wait);

  dMutexGroupID mutexes = f->alloc_mutex_group(id, 3, nullptr);
  long shared = 0;
  workers.run(2, [&](int) {
    for (int i = 0; i < 10000; i++) {
      f->lock_group_mutex(id, mutexes, 2);
      shared++;
      f->unlock_group_mutex(id, mutexes, 2);
    }
  });
  EXPECT_EQ(shared, 20000);
  f->free_mutex_group(id, mutexes);
}

// Chains of boxes hung on ball joints and pressed on the ground by contacts:
// islands of 1 to 24 bodies, most bodies with several joints, so the order in
// which a body's constraint forces add up shows in the last bits.
struct Pile {
  dWorldID world;
  dJointGroupID contacts;
  std::vector<dBodyID> bodies;

  Pile() {
    world = dWorldCreate();
    dWorldSetGravity(world, 0, -32, 0);
    contacts = dJointGroupCreate(0);
    int sizes[] = {1, 3, 24, 2, 5, 7, 1, 4, 12, 2, 6, 3, 9, 1, 5, 2, 8, 3};
    double x = 0;
    for (int island = 0; island < static_cast<int>(std::size(sizes)); island++) {
      dBodyID prev = nullptr;
      for (int i = 0; i < sizes[island]; i++) {
        dBodyID b = dBodyCreate(world);
        dMass m;
        dMassSetBox(&m, 1 + 0.1 * i, 1, 0.5 + 0.05 * island, 2);
        dBodySetMass(b, &m);
        dBodySetPosition(b, x + 1.1 * i, 0.2 + 0.3 * std::sin(i + island), 0.1 * island);
        dBodySetAngularVel(b, 0.3 * i, 0.1 * island, -0.2);
        if (prev) {
          dJointID j = dJointCreateBall(world, nullptr);
          dJointAttach(j, prev, b);
          dJointSetBallAnchor(j, x + 1.1 * i - 0.55, 0.3, 0.1 * island);
        }
        bodies.push_back(b);
        prev = b;
      }
      x += 1.1 * sizes[island] + 20;
    }
  }
  ~Pile() {
    dJointGroupDestroy(contacts);
    dWorldDestroy(world);
  }

  void step() {
    for (dBodyID b : bodies) {
      const dReal* p = dBodyGetPosition(b);
      if (p[1] > 0.5) continue;
      for (int corner = 0; corner < 2; corner++) {
        dContact c{};
        c.surface.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM;
        c.surface.mu = 0.8;
        c.surface.soft_erp = 0.3;
        c.surface.soft_cfm = 1e-4;
        c.geom.pos[0] = p[0] + (corner ? 0.4 : -0.4);
        c.geom.pos[1] = 0;
        c.geom.pos[2] = p[2];
        c.geom.normal[1] = 1;
        c.geom.depth = 0.5 - p[1];
        dJointID j = dJointCreateContact(world, contacts, &c);
        dJointAttach(j, b, nullptr);
      }
    }
    dWorldStep(world, 1.0 / 128);
    dJointGroupEmpty(contacts);
  }

  std::string state() const {
    std::string s;
    for (dBodyID b : bodies) {
      s.append(reinterpret_cast<const char*>(dBodyGetPosition(b)), 3 * sizeof(dReal));
      s.append(reinterpret_cast<const char*>(dBodyGetQuaternion(b)), 4 * sizeof(dReal));
      s.append(reinterpret_cast<const char*>(dBodyGetLinearVel(b)), 3 * sizeof(dReal));
      s.append(reinterpret_cast<const char*>(dBodyGetAngularVel(b)), 3 * sizeof(dReal));
    }
    return s;
  }
};

constexpr int pile_steps = 300;

std::string pile_after_steps(Workers* workers, int64_t* calls = nullptr) {
  Pile pile;
  std::unique_ptr<OdeStepThreads> threads;
  if (workers) {
    threads = std::make_unique<OdeStepThreads>(workers);
    dWorldSetStepIslandsProcessingMaxThreadCount(pile.world, dWORLDSTEP_THREADCOUNT_UNLIMITED);
    dWorldSetStepThreadingImplementation(pile.world, threads->functions(), threads->id());
  }
  for (int t = 0; t < pile_steps; t++) {
    // Half the steps timed: the threads' time in calls grows then, and only then.
    if (threads) threads->busy_timing = t >= pile_steps / 2;
    if (threads && t == pile_steps / 2) {
      for (double busy : threads->busy_seconds()) EXPECT_EQ(busy, 0);
    }
    pile.step();
  }
  if (threads) {
    double busy = 0;
    for (double b : threads->busy_seconds()) busy += b;
    EXPECT_GT(busy, 0);
  }
  if (calls) *calls = threads ? threads->calls_run() : 0;
  // The world lets go of the table before the table goes.
  if (workers) dWorldSetStepThreadingImplementation(pile.world, nullptr, nullptr);
  return pile.state();
}

TEST(OdeStepThreads, AWorldSteppedOnSeveralThreadsComesOutAsOnOne) {
  dInitODE2(0);
  std::string one = pile_after_steps(nullptr);
  // The pile moved and stayed finite: the comparison is of a real motion.
  Pile still;
  ASSERT_NE(one, still.state());
  for (size_t i = 0; i < one.size(); i += sizeof(dReal)) {
    dReal v;
    std::memcpy(&v, one.data() + i, sizeof v);
    ASSERT_TRUE(std::isfinite(v));
  }
  for (int count : {2, 3, 4}) {
    Workers workers(count);
    int64_t calls = 0;
    std::string many = pile_after_steps(&workers, &calls);
    // Islands stepped on the threads: more calls than one per island and step.
    EXPECT_GT(calls, int64_t{18} * pile_steps) << count << " threads";
    EXPECT_TRUE(many == one) << count << " threads: the bodies differ from one thread's";
  }
  dCloseODE();
}

}  // namespace
