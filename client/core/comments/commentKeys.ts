// Query-cache keys of a title's comments; every one starts with ("comments", slug).
export const commentKeys = {
  title: (slug: string) => ['comments', slug] as const,
  page: (slug: string, page: number) => ['comments', slug, 'root', page] as const,
  replies: (slug: string, commentId: string) => ['comments', slug, 'replies', commentId] as const,
};
