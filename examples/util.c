// Small string helpers.
#include <ctype.h>
#include <string.h>

static const char *const names[] = { "zero", "one", "two" };

#ifdef __GNUC__
__attribute__((unused))
#endif
const char *number_name(unsigned n)
{
	return n < 3 ? names[n] : "many";
}

char *str_upper(char *s)
{
	char *p;
	// The cast keeps bytes above 0x7F from reaching toupper as negative values.
	for (p = s; *p; p++)
		*p = (char)toupper((unsigned char)*p);
	return s;
}

size_t count_char(const char *s, int c)
{
	size_t n = 0;
	// If c is 0, strchr finds the terminator and *s++ ends the loop.
	while ((s = strchr(s, c)) != NULL && *s++)
		n++;
	return n;
}

main()
{
	return count_char("a{b}c", '{') == 1 ? 0 : 1;
}
