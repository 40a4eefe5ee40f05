/* Shapes: a few definitions whose order differs by name and by type. */
#include <math.h>

struct point { double x, y; };

static double square(double v)
{
	return v * v;
}

double distance(struct point a, struct point b)
{
	return sqrt(square(a.x - b.x) + square(a.y - b.y));
}

struct point *
midpoint(const struct point *a, const struct point *b, struct point *out)
{
	out->x = (a->x + b->x) / 2;
	out->y = (a->y + b->y) / 2;
	return out;
}

int
area_sign(struct point a, struct point b, struct point c)
{
	double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
	return (cross > 0) - (cross < 0);
}
