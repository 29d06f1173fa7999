#include "tool/generate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "data/database.h"
#include "data/durable/file_names.h"
#include "data/durable/file_system.h"
#include "data/durable/work_folder.h"
#include "data/records.h"

namespace wrenlow::tool {
namespace {

// splitmix64: small, fast and the same on every platform and standard library (std::uniform_*_distribution
// is not), so a seed gives the same tree everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // Uniform in [lo, hi].
  int Between(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  // True with probability num/den.
  bool Chance(uint32_t num, uint32_t den) { return Below(den) < num; }

 private:
  uint64_t s_;
};

// Name and place lists, code page 1252 bytes.
const char* const kMaleNames[] = {"John",    "William",   "Thomas",   "James",   "George",      "Henry",
                                  "Charles", "Robert",    "Edward",   "Richard", "Joseph",      "Samuel",
                                  "Arthur",  "Frederick", "Walter",   "Albert",  "Alfred",      "Francis",
                                  "Hugh",    "Peter",     "Daniel",   "Matthew", "Andrew",      "Stephen",
                                  "Ren\xE9", "J\xFCrgen", "S\xF8ren", "Jos\xE9", "Fran\xE7ois", "Bj\xF6rn",
                                  "Owen",    "Patrick",   "Michael",  "David",   "Isaac",       "Benjamin"};
const char* const kFemaleNames[] = {"Mary",
                                    "Elizabeth",
                                    "Sarah",
                                    "Ann",
                                    "Jane",
                                    "Margaret",
                                    "Emma",
                                    "Alice",
                                    "Catherine",
                                    "Eliza",
                                    "Martha",
                                    "Hannah",
                                    "Ellen",
                                    "Emily",
                                    "Harriet",
                                    "Louisa",
                                    "Charlotte",
                                    "Florence",
                                    "Edith",
                                    "Rose",
                                    "Agnes",
                                    "Isabella",
                                    "Zo\xEB",
                                    "Ren\xE9"
                                    "e",
                                    "Ang\xE9lique",
                                    "Mar\xED"
                                    "a",
                                    "Ingrid",
                                    "Bridget",
                                    "Susannah",
                                    "Frances",
                                    "Dorothy",
                                    "Grace"};
const char* const kLastNames[] = {
    "Smith",        "Jones",       "Taylor",     "Brown",     "Williams",   "Wilson",
    "Johnson",      "Davies",      "Robinson",   "Wright",    "Thompson",   "Evans",
    "Walker",       "White",       "Roberts",    "Green",     "Hall",       "Wood",
    "Jackson",      "Clarke",      "Harrison",   "Ashworth",  "Fairbairn",  "Pemberton",
    "M\xFCller",    "Dubois",      "O'Brien",    "MacLeod",   "Andersen",   "Lef\xE8vre",
    "G\xF3mez",     "Kowalczyk",   "Hutchinson", "Blackwood", "Ramsbottom", "Featherstonehaugh",
    "Van der Berg", "Sch\xF6nberg"};
const char* const kPlaces[] = {"Leeds, Yorkshire, England",
                               "Halifax, Yorkshire, England",
                               "Bolton, Lancashire, England",
                               "Norwich, Norfolk, England",
                               "Truro, Cornwall, England",
                               "Bath, Somerset, England",
                               "Glasgow, Lanarkshire, Scotland",
                               "Cork, County Cork, Ireland",
                               "Swansea, Glamorgan, Wales",
                               "Boston, Suffolk, Massachusetts",
                               "Qu\xE9"
                               "bec City, Qu\xE9"
                               "bec, Canada",
                               "K\xF6ln, Nordrhein-Westfalen",
                               "Lyon, Rh\xF4ne, France",
                               "Ballarat, Victoria, Australia",
                               "Dunedin, Otago, New Zealand",
                               "St. Mary's Church, Whitby"};
const char* const kCounties[] = {"Yorkshire",      "Lancashire", "Norfolk", "Cornwall",        "Somerset",
                                 "Lanarkshire",    "Glamorgan",  "Kent",    "Devon",           "Durham",
                                 "Northumberland", "Cheshire",   "Essex",   "Gloucestershire", "Cumberland"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kTitles[] = {"Dr.", "Capt.", "Rev.", "Sir", "Lt."};
const char* const kSuffixes[] = {"Sr.", "Jr.", "II", "III", "IV"};
const char* const kFullTitles[] = {"Baron of Ashworth", "Earl of Whitby", "Duke of Halifax",
                                   "Knight of the Garter", "Lord of the Manor of Bolton"};
const char* const kVerif[] = {"Verified", "Probable", "Possible", ""};
const char* const kOccupations[] = {"farmer",  "weaver",  "miner",    "clerk",     "blacksmith",
                                    "servant", "teacher", "labourer", "shoemaker", "mariner"};

template <size_t N>
const char* Pick(const char* const (&list)[N], uint32_t i) {
  return list[i % N];
}

std::string Cut(std::string s, int w) {
  if (static_cast<int>(s.size()) > w) s.resize(w);
  return s;
}

// The planned tree, compact so that a million persons fit in a few tens of megabytes.
struct PlanPerson {
  int32_t f = 0, m = 0;  // identifiers of the parents, 0 for none
  int32_t ord = 0;
  int16_t born = 0;  // year of birth
  uint16_t fname = 0, lname = 0;
  bool male = false;
  bool direct = false;
  uint32_t extra = 0;  // random bits for the rarer fields
};

struct PlanMarriage {
  int32_t g = 0, b = 0, order = 1;
  int16_t year = 0;
};

struct PlanCouple {  // a direct couple: the parents of one or more direct-line persons
  int32_t father = 0, mother = 0;
  int32_t fam = 0;
};

class Planner {
 public:
  Planner(int64_t total, uint64_t seed) : total_(total), rng_(seed) {}

  void Plan() {
    persons_.reserve(static_cast<size_t>(total_) + 1);
    persons_.emplace_back();  // index 0 unused: identifiers are 1-based
    PlanPerson root;
    root.male = rng_.Chance(1, 2);
    root.born = static_cast<int16_t>(rng_.Between(1950, 1975));
    root.fname = NameIndex(root.male);
    root.lname = static_cast<uint16_t>(rng_.Below(1000));
    root.direct = true;
    Add(root);
    // The root person is one of the persons that keep a note and a group of their own.
    single_groups_.push_back(1);
    PlanDirectLine();
    PlanSiblings();
    PlanDescendants();
    NumberDirectLine();
  }

  int64_t total_;
  Rng rng_;
  std::vector<PlanPerson> persons_;
  std::vector<PlanMarriage> marriages_;
  std::vector<PlanCouple> couples_;
  std::vector<int32_t> single_groups_;                 // persons with a family group of their own
  std::vector<std::pair<int32_t, uint64_t>> numbers_;  // (person, number) in the order they are stored
  int max_generation_ = 0;

 private:
  int32_t Count() const { return static_cast<int32_t>(persons_.size() - 1); }
  bool Full() const { return Count() >= total_; }

  uint16_t NameIndex(bool male) {
    return static_cast<uint16_t>(rng_.Below(male ? std::size(kMaleNames) : std::size(kFemaleNames)));
  }

  int32_t Add(PlanPerson p) {
    p.extra = static_cast<uint32_t>(rng_.Next());
    persons_.push_back(p);
    return Count();
  }

  PlanPerson NewPerson(bool male, int born) {
    PlanPerson p;
    p.male = male;
    p.born = static_cast<int16_t>(born);
    p.fname = NameIndex(male);
    p.lname = static_cast<uint16_t>(rng_.Below(1000));
    return p;
  }

  // Ancestors generation by generation. Up to the sixth generation the pedigree is complete; beyond it
  // each line goes on with a falling chance, within a budget of about an eighth of the tree.
  void PlanDirectLine() {
    const int64_t budget = std::max<int64_t>(0, total_ / 8);
    int64_t direct = 1;
    std::vector<int32_t> level = {1};  // direct-line persons of the current generation
    for (int gen = 1; gen <= 40 && !level.empty(); ++gen) {
      std::vector<int32_t> next;
      size_t couples_before = couples_.size();
      int collapses = 0;
      for (int32_t child_id : level) {
        if (direct + 2 > budget || Count() + 2 > total_) break;
        uint32_t keep = gen <= 6 ? 100 : (gen <= 12 ? 80 : 62);
        if (!rng_.Chance(keep, 100)) continue;
        PlanPerson& child = persons_[child_id];
        // Now and then the child's parents are a couple already found on another line of this generation
        // (the descendants of two siblings married each other): that couple then holds two pairs of numbers.
        // At the fifth generation one such couple is always made, so that every tree large enough to reach it
        // has persons holding several numbers.
        const bool force = gen == 5 && collapses == 0 && child_id == level.back();
        if (gen >= 5 && collapses < 2 && couples_.size() > couples_before + 1 &&
            (force || rng_.Chance(1, 40))) {
          const PlanCouple& c =
              couples_[couples_before + rng_.Below(static_cast<uint32_t>(couples_.size() - couples_before))];
          child.f = c.father;
          child.m = c.mother;
          ++collapses;
          continue;
        }
        int child_born = child.born;
        int fb = child_born - rng_.Between(22, 40);
        int mb = child_born - rng_.Between(18, 36);
        PlanPerson f = NewPerson(true, fb);
        f.lname = child.lname;
        f.direct = true;
        PlanPerson m = NewPerson(false, mb);
        m.direct = true;
        int32_t fid = Add(f);
        int32_t mid = Add(m);
        persons_[child_id].f = fid;
        persons_[child_id].m = mid;
        direct += 2;
        PlanMarriage mar;
        mar.g = fid;
        mar.b = mid;
        mar.order = 1;
        mar.year = static_cast<int16_t>(std::max(fb, mb) + rng_.Between(18, 26));
        marriages_.push_back(mar);
        couples_.push_back({fid, mid, 0});
        next.push_back(fid);
        next.push_back(mid);
        max_generation_ = gen;
      }
      level.swap(next);
    }
  }

  // The children of every direct couple: the direct-line child (or children) among k siblings, ORD 1..k.
  void PlanSiblings() {
    // Direct-line children per couple, found from the planned parents.
    std::vector<std::vector<int32_t>> direct_children(couples_.size());
    std::vector<int32_t> couple_of_father(persons_.size(), -1);
    for (size_t i = 0; i < couples_.size(); ++i)
      couple_of_father[couples_[i].father] = static_cast<int32_t>(i);
    for (int32_t id = 1; id <= Count(); ++id) {
      const PlanPerson& p = persons_[id];
      if (p.direct && p.f != 0 && couple_of_father[p.f] >= 0)
        direct_children[couple_of_father[p.f]].push_back(id);
    }
    for (size_t i = 0; i < couples_.size(); ++i) {
      std::vector<int32_t>& kids = direct_children[i];
      int k = std::max<int>(static_cast<int>(kids.size()), SiblingCount());
      // Place the direct-line children at random positions among the k.
      std::vector<int32_t> slots(k, 0);
      for (int32_t kid : kids) {
        int s;
        do s = static_cast<int>(rng_.Below(static_cast<uint32_t>(k)));
        while (slots[s] != 0);
        slots[s] = kid;
      }
      int base = kids.empty() ? 1900 : persons_[kids[0]].born;
      const PlanCouple& c = couples_[i];
      for (int s = 0; s < k; ++s) {
        if (slots[s] == 0) {
          if (Full()) continue;
          PlanPerson sib = NewPerson(rng_.Chance(1, 2), base + 2 * (s - k / 2) + rng_.Between(-1, 1));
          sib.lname = persons_[c.father].lname;
          sib.f = c.father;
          sib.m = c.mother;
          slots[s] = Add(sib);
          queue_.push_back(slots[s]);
        }
        if (slots[s] != 0) persons_[slots[s]].ord = s + 1;
      }
    }
  }

  int SiblingCount() {
    static const int kCounts[] = {1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 7, 8, 9};
    return kCounts[rng_.Below(std::size(kCounts))];
  }

  // Spouses and children of the siblings and their descendants, breadth first, until the tree is full.
  // When every line has ended, a direct-line person gets a further marriage with children of its own.
  void PlanDescendants() {
    queue_.insert(queue_.begin(), 1);  // the root person's own family
    size_t head = 0;
    int refills = 0;
    while (!Full()) {
      if (head == queue_.size()) {
        // Every line has ended: a random direct-line person marries again; the children carry on.
        int32_t id = 1 + static_cast<int32_t>(rng_.Below(static_cast<uint32_t>(Count())));
        int orders = 1;
        for (const PlanMarriage& m : marriages_) {
          if (m.g == id || m.b == id) orders = std::max(orders, m.order + 1);
        }
        if (refills++ > 1000000) break;
        if (orders > 4) continue;
        MarryAndHaveChildren(id, orders, /*min_children=*/1);
        continue;
      }
      int32_t id = queue_[head++];
      if (persons_[id].born > 2002) continue;  // too young to marry
      if (!rng_.Chance(7, 10) && id != 1) continue;
      int marriages = rng_.Chance(85, 100) ? 1 : (rng_.Chance(80, 100) ? 2 : 3);
      for (int k = 1; k <= marriages && !Full(); ++k) MarryAndHaveChildren(id, k, 0);
    }
  }

  void MarryAndHaveChildren(int32_t id, int order, int min_children) {
    if (Full()) return;
    const bool male = persons_[id].male;
    const int born = persons_[id].born;
    PlanPerson spouse = NewPerson(!male, born + rng_.Between(-6, 6));
    int32_t sid = Add(spouse);
    PlanMarriage mar;
    mar.g = male ? id : sid;
    mar.b = male ? sid : id;
    mar.order = order;
    mar.year = static_cast<int16_t>(born + rng_.Between(19, 30) + 8 * (order - 1));
    marriages_.push_back(mar);
    if (rng_.Chance(1, 25)) single_groups_.push_back(id);
    // Children continue the ORD of the person's earlier children.
    int ord = 0;
    for (int32_t c : last_children_of_(id)) ord = std::max(ord, persons_[c].ord);
    int kids = std::max(min_children, static_cast<int>(rng_.Below(6)) + (rng_.Chance(1, 3) ? 1 : 0));
    const int32_t father = male ? id : sid, mother = male ? sid : id;
    std::vector<int32_t>& mine = children_[id];
    for (int k = 0; k < kids && !Full(); ++k) {
      int kb = mar.year + 1 + 2 * k + rng_.Between(0, 1);
      if (kb > 2023) break;
      PlanPerson child = NewPerson(rng_.Chance(1, 2), kb);
      child.lname = persons_[father].lname;
      child.f = father;
      child.m = mother;
      child.ord = ++ord;
      int32_t cid = Add(child);
      mine.push_back(cid);
      queue_.push_back(cid);
    }
  }

  const std::vector<int32_t>& last_children_of_(int32_t id) { return children_[id]; }

  // Numbers follow the direct line from the root: the father of the holder of n gets 2n, the mother
  // 2n + 1. A couple reached by two lines gets both pairs, and so do all its ancestors.
  void NumberDirectLine() {
    std::vector<std::pair<int32_t, uint64_t>> stack = {{1, 1}};
    while (!stack.empty()) {
      auto [id, n] = stack.back();
      stack.pop_back();
      numbers_.push_back({id, n});
      const PlanPerson& p = persons_[id];
      if (n > (uint64_t{1} << 61)) continue;
      if (p.m != 0 && persons_[p.m].direct) stack.push_back({p.m, 2 * n + 1});
      if (p.f != 0 && persons_[p.f].direct) stack.push_back({p.f, 2 * n});
    }
    // Stored in ascending number order, the way the pedigree is entered from the root upwards.
    std::sort(numbers_.begin(), numbers_.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
  }

  std::vector<int32_t> queue_;
  std::unordered_map<int32_t, std::vector<int32_t>> children_;
};

std::string Year(int y) { return std::to_string(y); }

std::string DateText(Rng& r, int year, int style) {
  int day = r.Between(1, 28), month = r.Between(1, 12);
  switch (style % 4) {
    case 0:
      return std::to_string(day) + " " + kMonths[month - 1] + " " + Year(year);
    case 1:
      return std::to_string(month) + "/" + std::to_string(day) + "/" + Year(year);
    case 2:
      return "abt " + Year(year);
    default:
      return std::to_string(day) + "/" + kMonths[month - 1] + "/" + Year(year);
  }
}

std::string FirstName(const PlanPerson& p) {
  return p.male ? Pick(kMaleNames, p.fname) : Pick(kFemaleNames, p.fname);
}
std::string LastName(const PlanPerson& p) { return Pick(kLastNames, p.lname); }

Person MakePerson(const Planner& plan, int32_t id, Rng& r) {
  const PlanPerson& pp = plan.persons_[id];
  Person p;
  p.id_num = id;
  uint32_t x = pp.extra;
  p.title = (x % 50 == 0) ? Pick(kTitles, x >> 8) : "";
  std::string fname = FirstName(pp);
  if (x % 3 == 0)
    fname += std::string(" ") + (pp.male ? Pick(kMaleNames, x >> 4) : Pick(kFemaleNames, x >> 4));
  p.f_name = Cut(fname, width::kFName);
  p.l_name = Cut(LastName(pp), width::kLName);
  p.sjn = (pp.male && x % 40 == 1) ? Pick(kSuffixes, x >> 9) : "";
  p.fulltitle = (x % 200 == 7) ? Pick(kFullTitles, x >> 10) : "";
  p.sex = pp.male ? "M" : (x % 97 == 5 ? "" : "F");
  p.dob = Cut(DateText(r, pp.born, x >> 3), width::kDob);
  p.b_where = Pick(kPlaces, x >> 12);
  if (pp.born < 1935) {
    int died = pp.born + 30 + static_cast<int>((x >> 5) % 60);
    p.dod = Cut(DateText(r, died, x >> 6), width::kDod);
    p.d_where = Pick(kPlaces, x >> 14);
    if (x % 4 != 0) p.buried = Cut(std::string("Churchyard, ") + Pick(kPlaces, x >> 15), width::kBuried);
  }
  p.f_num = pp.f;
  p.m_num = pp.m;
  p.ord = pp.ord;
  p.a_flag = pp.direct;
  p.priv_lvl = (x >> 16) % 7 == 0 ? (x >> 19) % 4 : 0;
  p.dnamatch = (x >> 20) % 30 == 0;
  p.notable = (x >> 21) % 50 == 0;
  p.veteran = pp.male && (x >> 22) % 12 == 0;
  p.verifstat = Pick(kVerif, x >> 24);
  if ((x >> 26) % 10 == 0) {
    p.ind_notes = "Baptised at " + std::string(Pick(kPlaces, x >> 7)) + ".\r\nWorked as a " +
                  Pick(kOccupations, x >> 11) + "; see the parish register, folio " +
                  std::to_string(x % 400) + ".";
    if (x % 7 == 0) p.ind_notes += "\r\n\"Well known in the parish\", wrote the vicar.";
  }
  return p;
}

std::string HistoryText(Rng& r, const std::string& family) {
  std::string t = "The " + family + " family lived at " + Pick(kPlaces, r.Below(1000)) + ".";
  int paras = r.Between(1, 4);
  for (int i = 0; i < paras; ++i) {
    t += "\r\n\r\nIn " + Year(r.Between(1700, 1990)) + " they moved to " + Pick(kPlaces, r.Below(1000)) +
         ", where the father worked as a " + Pick(kOccupations, r.Below(100)) + ".";
  }
  return t;
}

// Bulk loading when the store offers it (syncs once at the end instead of at every write).
template <typename D>
Status SetBulk(D& db, bool on) {
  if constexpr (requires { db.BeginBulk(); }) {
    return on ? db.BeginBulk() : db.EndBulk();
  } else {
    (void)db;
    (void)on;
    return Status::OK();
  }
}

bool FolderHoldsTables(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (SameFileName(e.path().extension().string(), ".dbf")) return true;
  }
  return false;
}

// Writes the tree into `folder`, a new empty folder.
Status WriteTree(const std::filesystem::path& folder, const GenerateOptions& opt, GenerateStats* stats) {
  Planner plan(opt.persons, opt.seed);
  plan.Plan();
  Rng r(opt.seed ^ 0x5DEECE66Dull);

  std::unique_ptr<Database> db;
  WRENLOW_RETURN_IF_ERROR(Database::Open(folder, Database::Mode::kReadWrite, &db, nullptr, opt.files));
  if (opt.bulk) WRENLOW_RETURN_IF_ERROR(SetBulk(*db, true));

  GenerateStats st;
  // The store made the root person (record 1) and its number 1; give it its names.
  {
    Person root = MakePerson(plan, 1, r);
    Person stored = db->PersonById(1);
    root.recno = stored.recno;
    WRENLOW_RETURN_IF_ERROR(db->UpdatePerson(root));
  }
  const int32_t count = static_cast<int32_t>(plan.persons_.size() - 1);
  for (int32_t id = 2; id <= count; ++id) WRENLOW_RETURN_IF_ERROR(db->AppendPerson(MakePerson(plan, id, r)));
  st.persons = count;

  for (const auto& [id, n] : plan.numbers_) {
    if (n != 1) WRENLOW_RETURN_IF_ERROR(db->AppendNumber(id, n));
  }
  st.numbers = static_cast<int64_t>(plan.numbers_.size());

  for (const PlanMarriage& pm : plan.marriages_) {
    Marriage m;
    m.g_num = pm.g;
    m.b_num = pm.b;
    m.m_order = pm.order;
    m.dom = Cut(DateText(r, pm.year, r.Below(4)), width::kDom);
    if (r.Chance(3, 4)) m.m_where = Pick(kPlaces, r.Below(1000));
    if (r.Chance(1, 8)) {
      m.m_notes = "Banns read three times at " + std::string(Pick(kPlaces, r.Below(1000))) +
                  ".\r\nWitnesses: " + Pick(kMaleNames, r.Below(100)) + ", " +
                  Pick(kFemaleNames, r.Below(100)) + ".";
    }
    WRENLOW_RETURN_IF_ERROR(db->AppendMarriage(m));
  }
  st.marriages = static_cast<int64_t>(plan.marriages_.size());

  // Family groups: one per direct couple, then the persons with a group of their own.
  struct Group {
    int32_t head, partner;  // partner 0 for a group of one
  };
  std::vector<Group> groups;
  for (const PlanCouple& c : plan.couples_) groups.push_back({c.father, c.mother});
  for (int32_t id : plan.single_groups_) groups.push_back({id, 0});
  // A person is in at most one group: the direct couples come first and win.
  std::vector<bool> grouped(plan.persons_.size(), false);
  int64_t fam = 0;
  for (const Group& g : groups) {
    if (grouped[g.head] || (g.partner != 0 && grouped[g.partner])) continue;
    ++fam;
    grouped[g.head] = true;
    WRENLOW_RETURN_IF_ERROR(db->AppendFamilyMember(fam, g.head));
    ++st.group_rows;
    if (g.partner != 0) {
      grouped[g.partner] = true;
      WRENLOW_RETURN_IF_ERROR(db->AppendFamilyMember(fam, g.partner));
      ++st.group_rows;
    }
    const PlanPerson& head = plan.persons_[g.head];
    if (head.born >= 1000 && r.Chance(2, 5)) {  // four-digit years
      // Census returns, one per year, in ascending years; the household is the head, the partner and
      // some of the head's children.
      int returns = r.Between(1, 4);
      int year = head.born + 25 + r.Between(0, 9);
      year -= year % 10;
      year += 1;
      // (name, relation, year of birth) of the household: head, partner, then children and lodgers.
      struct Member {
        std::string name;
        const char* relation;
        int born;
      };
      std::vector<Member> household;
      household.push_back({FirstName(head) + " " + LastName(head), "head", head.born});
      if (g.partner != 0) {
        const PlanPerson& w = plan.persons_[g.partner];
        household.push_back({FirstName(w), w.male ? "husb" : "wife", w.born});
      }
      const int extra = r.Between(0, 6);
      for (int k = 0; k < extra; ++k) {
        bool boy = r.Chance(1, 2);
        bool lodger = r.Chance(1, 6);
        household.push_back({boy ? Pick(kMaleNames, r.Below(100)) : Pick(kFemaleNames, r.Below(100)),
                             lodger ? "lodger" : (boy ? "son" : "dau"),
                             lodger ? head.born + r.Between(-20, 20) : head.born + r.Between(22, 40)});
      }
      const char* county = Pick(kCounties, r.Below(1000));
      const int day = r.Between(1, 28), month = r.Between(3, 6);
      for (int i = 0; i < returns; ++i, year += 10) {
        CensusReturn c;
        c.fam_num = fam;
        c.c_year = Year(year);
        c.c_date = std::to_string(day) + "/" + std::to_string(month);
        c.county = Cut(r.Chance(1, 5) ? Pick(kCounties, r.Below(1000)) : county, width::kCounty);
        int k = 0;
        for (const Member& m : household) {
          if (m.born > year || k == 14) continue;  // not yet born
          c.info[k++] = Cut(m.name + ", " + m.relation + ", " + std::to_string(year - m.born), width::kInfo);
        }
        WRENLOW_RETURN_IF_ERROR(db->AppendCensus(c));
        ++st.census;
      }
    }
    if (r.Chance(3, 10)) {
      Notes n;
      n.fam_num = fam;
      n.histnotes = HistoryText(r, LastName(head));
      if (r.Chance(1, 2)) {
        n.miscnotes = "To do: search the " + Year(head.born + r.Between(20, 60)) + " directories for \"" +
                      LastName(head) + "\", check the will at " + Pick(kCounties, r.Below(100)) +
                      " record office, and compare the cost (\x80" + std::to_string(r.Between(5, 90)) +
                      ") of copies.";
      }
      WRENLOW_RETURN_IF_ERROR(db->AppendNotes(n));
      ++st.notes;
    }
  }

  if (opt.bulk) WRENLOW_RETURN_IF_ERROR(SetBulk(*db, false));
  WRENLOW_RETURN_IF_ERROR(db->Close());
  st.max_generation = plan.max_generation_;
  if (stats) *stats = st;
  return Status::OK();
}

// The rank of a table file in the move into the target folder: indexes and memos before the data files,
// so that a move cut short leaves a data file missing (a set the store refuses), never a data file without
// its memos.
int MoveRank(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".cdx" ? 0 : ext == ".fpt" ? 1 : 2;
}

// The lines that say what RemoveLeftoverWorkFolders did.
std::vector<std::string> Notices(const LeftoverSweep& sweep) {
  std::vector<std::string> lines;
  for (const std::string& n : sweep.removed)
    lines.push_back("Removed the unfinished folder " + n + " left by a generate run that ended early.");
  for (const std::string& f : sweep.failed) lines.push_back("Could not remove the unfinished folder " + f);
  return lines;
}

}  // namespace

Status GenerateTree(const std::filesystem::path& folder, const GenerateOptions& opt, GenerateStats* stats) {
  namespace fs = std::filesystem;
  if (opt.persons < 1 || opt.persons > 100000000) {
    return Status::InvalidArgument("the number of persons must be between 1 and 100000000");
  }
  std::error_code ec;
  // The tree is built in a hidden folder beside the target and moved into place only when it is whole,
  // so a run that is killed or fails never leaves a half-made tree that looks sound.
  fs::path target = fs::absolute(folder, ec).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  const fs::path parent = target.parent_path();
  const std::string prefix = "." + target.filename().string() + ".generating-";
  FileSystem* files = opt.files ? opt.files : FileSystem::Default();
  // The folders of runs into the same place that were killed before their end go first, whether or not
  // this one goes ahead. This run holds the lock of its own folder until the tree is in place, so that a
  // later one leaves it alone.
  const std::vector<std::string> notices = Notices(RemoveLeftoverWorkFolders(files, parent, {prefix, 2}));
  if (stats) stats->notices = notices;

  const bool existed = fs::exists(folder, ec);
  if (existed) {
    if (!fs::is_directory(folder, ec)) {
      return Status::InvalidArgument(folder.string() + ": not a folder");
    }
    if (FolderHoldsTables(folder)) {
      return Status::InvalidArgument(folder.string() + ": the folder already holds tables");
    }
  }
  if (!fs::is_directory(parent, ec) && (!fs::create_directories(parent, ec) || ec)) {
    return Status::IOError(parent.string() + ": cannot create the folder: " + ec.message());
  }
  const fs::path work =
      parent / (prefix + std::to_string(opt.seed) + "-" + std::to_string(std::random_device{}()));
  std::unique_ptr<WorkFolder> work_folder;
  if (Status s = WorkFolder::Create(work, &work_folder); !s.ok()) return s;
  auto give_up = [&](Status s) {
    work_folder.reset();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return s;
  };
  if (Status s = WriteTree(work, opt, stats); !s.ok()) return give_up(s);
  if (stats) stats->notices = notices;  // WriteTree put its own counts in *stats

  if (!existed) {
    // One rename puts the whole tree in place.
    work_folder->BeforeRename();
    if (Status s = files->Rename(work, target); !s.ok()) return give_up(s);
    work_folder->Finish(target);
    return files->SyncDir(parent);
  }
  std::vector<fs::path> made;
  for (const auto& e : fs::directory_iterator(work, ec)) {
    if (e.path().filename() != WorkFolder::LockFileName()) made.push_back(e.path());
  }
  if (ec) return give_up(Status::IOError(work.string() + ": cannot be listed: " + ec.message()));
  std::stable_sort(made.begin(), made.end(),
                   [](const fs::path& a, const fs::path& b) { return MoveRank(a) < MoveRank(b); });
  for (const fs::path& p : made) {
    if (Status s = files->Rename(p, target / p.filename()); !s.ok()) return give_up(s);
  }
  WRENLOW_RETURN_IF_ERROR(files->SyncDir(target));
  work_folder->Finish(work);
  fs::remove(work, ec);
  return Status::OK();
}

}  // namespace wrenlow::tool
