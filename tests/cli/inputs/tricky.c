// Comments, strings and preprocessor lines that hide or fake braces.
#include <stdio.h>
#define OPEN "{"

static const char *banner = "/* not a comment { */";

void print_banner(void)  /* ) { in a comment */
{
	printf("%s %c\n", banner, '{');
}

#ifdef WITH_LONG
long widen(int value)
#else
long widen(short value)
#endif
{
	return value;
}

int (*pick(int which))(int)
{
	return which ? 0 : 0;
}
