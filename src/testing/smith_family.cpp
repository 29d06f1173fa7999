#include "testing/smith_family.h"

namespace wrenlow::testing {

void PutSmithFamily(FamilyTree& t) {
  Person root = Someone(1, "Mary Ann", "Smith", "F", 2, 3, 1, true);
  root.dob = "1875";
  root.b_where = "York";
  t.Put(root);
  Person john = Someone(2, "John", "Smith", "M", 0, 0, 0, true);
  john.title = "Capt";
  john.sjn = "Jr.";
  john.fulltitle = "Baron";
  john.dob = "1/3/1850";
  john.b_where = "York";
  john.dod = "1920";
  john.d_where = "Leeds";
  john.buried = "St Mary";
  t.Put(john);
  t.Number(2, 2);
  Person ellen = Someone(3, "Ellen", "Brown", "F", 13, 0, 1, true);
  ellen.dob = "1852";
  ellen.b_where = "Ripon";
  ellen.dod = "1930";
  ellen.d_where = "York";
  ellen.buried = "York";
  t.Put(ellen);
  t.Number(3, 3);
  Person ann = Someone(4, "Ann", "Green", "F");
  ann.dob = "1848";
  ann.dod = "1873";
  t.Put(ann);
  t.Put(Someone(5, "Tom", "Black", "M"));
  Person jane = Someone(6, "Jane", "Smith", "F", 2, 4, 1);
  jane.dob = "1871";
  jane.dod = "1871";
  t.Put(jane);
  Person alice = Someone(7, "Alice", "Black", "F", 5, 3, 2);
  alice.dob = "1932";
  t.Put(alice);
  Person william = Someone(8, "William Henry", "Smith", "M", 2, 3, 2);
  william.dob = "12 January 1878";
  t.Put(william);
  t.Put(Someone(9, "Rose", "White", "F"));
  t.Put(Someone(10, "Kate", "Grey", "F"));
  t.Put(Someone(11, "Paul", "Lone", "M"));
  t.Put(Someone(12, "Kid", "Lone", "M", 11, 0, 1));
  Person hugh = Someone(13, "Hugh", "Brown", "M", 0, 0, 0, true);
  hugh.dob = "1820";
  hugh.dod = "1890";
  t.Put(hugh);
  t.Number(13, 6);
  t.Marry(2, 4, 1, "1870", "Hull");
  t.Marry(2, 3, 2, "1874", "York");
}

}  // namespace wrenlow::testing
