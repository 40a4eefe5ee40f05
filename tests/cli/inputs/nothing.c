/* No definitions here: a declaration, a struct with a body, an initialiser. */
extern int counter;
struct pair { int first; int second; };
static const struct pair origin = { 0, 0 };
