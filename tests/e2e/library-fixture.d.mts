/** One document of the library's index, as the program keeps it. */
export interface LibraryRecord {
  id: string;
  projectId: null;
  title: string;
  fileName: string;
  templateType: "novel" | null;
  createdAt: string;
  updatedAt: string;
  lastOpenedAt: string | null;
}

export function fixtureId(n: number): string;

export function writeLibrary(dataHome: string, count: number, title?: (n: number) => string): LibraryRecord[];
